// The language server's wire: JSON-RPC 2.0 messages framed by a
// Content-Length header, read from a byte stream of any chunking.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lsp {

// Takes the bytes of the input as they come and gives whole message bodies.
// A header without a usable Content-Length, or a header past its limit, is
// dropped; a body past its limit is skipped without being kept.
class MessageReader {
public:
    static constexpr size_t MaxHeader = 8 * 1024;
    static constexpr size_t MaxBody = size_t{256} << 20;

    enum class Got {
        Nothing,                        // no whole message yet
        Message,                        // `body` holds one
        BadHeader,                      // a header was dropped
        TooLarge,                       // a body past MaxBody is being skipped
    };

    void Feed(std::string_view bytes);
    Got Next(std::string& body);

private:
    std::string buffer_;
    size_t start_ = 0;                  // first unread byte of buffer_
    size_t skipping_ = 0;               // bytes of a refused body still to drop
};

// A message body as the output writes it: the header, then the body.
std::string Frame(std::string_view body);

}  // namespace lsp
