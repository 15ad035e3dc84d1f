// libFuzzer entry for the language server's message reader: the bytes are
// what a client sends, cut into pieces of the sizes its first bytes give;
// every message read goes to a server whose output is dropped.
#include <string>

#include "fuzz_targets.h"
#include "protocol.h"
#include "server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lsp::MessageReader reader;
    lsp::Server server([](const std::string&) {});
    size_t cut = size > 0 ? data[0] % 64 + 1 : 1;   // the client's pieces
    std::string body;
    for (size_t at = size > 0 ? 1 : 0; at < size && !server.Exited(); at += cut) {
        reader.Feed(std::string_view(reinterpret_cast<const char*>(data) + at, std::min(cut, size - at)));
        for (lsp::MessageReader::Got got; (got = reader.Next(body)) != lsp::MessageReader::Got::Nothing;) {
            if (got == lsp::MessageReader::Got::Message) server.Receive(body);
            else server.ReceiveBroken("dropped");
        }
    }
    server.PublishDue(true);
    return 0;
}
