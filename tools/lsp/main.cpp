// vistac-lsp: the language server for VISTAC sources, over standard input
// and output. It reads what comes, answers in order, and compiles a changed
// document once the editor has been quiet for a moment (at most 20 ms after
// the first change); it ends at the protocol's exit, or when the client's
// end of the input closes.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "protocol.h"
#include "server.h"

namespace {

const char HelpText[] =
    "Usage: vistac-lsp\n"
    "\n"
    "The language server for VISTAC scenery sources: JSON-RPC messages with a\n"
    "Content-Length header on standard input and output (protocol 3.17), for\n"
    "an editor to start. Diagnostics are the compiler's own (as vistac -W),\n"
    "with hover, definitions, references and renaming of jump tags, the\n"
    "outline, completion and formatting.\n"
    "\n"
    "Options:\n"
    "  -h, --help      show this text\n"
    "      --version   show the version\n"
    "      --stdio     the default: standard input and output\n";

bool OutputLost = false;

// Writes all of `text` to standard output; a client that has gone away
// ends the server.
void WriteAll(const std::string& text) {
    for (size_t done = 0; done < text.size() && !OutputLost;) {
        ssize_t wrote = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) OutputLost = true;
        else done += static_cast<size_t>(wrote);
    }
}

// Milliseconds until `due`, 0 when it has passed, -1 for no time.
int WaitFor(const std::optional<lsp::Clock::time_point>& due) {
    if (!due) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*due - lsp::Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left) + 1;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help")) {
            std::fputs(HelpText, stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--version")) {
            std::printf("vistac-lsp %s\n", VISTAC_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--stdio") != 0) {
            std::fprintf(stderr, "Unknown option %s\nUsage: vistac-lsp\n", argv[i]);
            return 1;
        }
    }
    std::signal(SIGPIPE, SIG_IGN);      // a closed output is seen as a failed write
    lsp::MessageReader reader;
    lsp::Server server([](const std::string& body) { WriteAll(lsp::Frame(body)); });
    static char block[1 << 16];
    while (!server.Exited() && !OutputLost) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        int ready = ::poll(&input, 1, WaitFor(server.Due()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            server.PublishDue();
            continue;
        }
        ssize_t got = ::read(STDIN_FILENO, block, sizeof block);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) break;            // the client is gone
        reader.Feed(std::string_view(block, static_cast<size_t>(got)));
        std::string body;
        for (lsp::MessageReader::Got what; (what = reader.Next(body)) != lsp::MessageReader::Got::Nothing;) {
            if (what == lsp::MessageReader::Got::Message) server.Receive(body);
            else if (what == lsp::MessageReader::Got::BadHeader) server.ReceiveBroken("a message header without a usable Content-Length");
            else server.ReceiveBroken("a message too large to read");
            if (server.Exited()) break;
        }
        if (auto due = server.Due(); due && *due <= lsp::Clock::now()) server.PublishDue();
    }
    return server.Exited() ? server.ExitStatus() : 1;
}
