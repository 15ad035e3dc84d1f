// The message reader and the framing of what the server writes.
#include "protocol.h"

#include <algorithm>
#include <cctype>

namespace lsp {

namespace {

// The value of a "Content-Length" line of `header`, or -1 when none is
// usable (absent, not a number, or given twice with different values).
long long ContentLength(std::string_view header) {
    long long length = -1;
    while (!header.empty()) {
        size_t end = header.find("\r\n");
        std::string_view line = header.substr(0, end);
        // The last line has no "\r\n" after it, since Next cuts the header before its blank line;
        // an empty rest then ends the loop.
        header = end == std::string_view::npos ? std::string_view() : header.substr(end + 2);
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) return -1;
        std::string name(line.substr(0, colon));
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        if (name != "content-length") continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        // At most 15 digits keep the number below 10^15, so the sum cannot overflow a long long.
        if (value.empty() || value.size() > 15) return -1;
        long long number = 0;
        for (char c : value) {
            if (c < '0' || c > '9') return -1;
            number = number * 10 + (c - '0');
        }
        if (length >= 0 && length != number) return -1;
        length = number;
    }
    return length;
}

}  // namespace

void MessageReader::Feed(std::string_view bytes) {
    // The rest of a refused body goes first, before the new bytes reach the buffer, so a huge body
    // costs no memory.
    if (skipping_ > 0) {
        size_t dropped = std::min(skipping_, bytes.size());
        skipping_ -= dropped;
        bytes.remove_prefix(dropped);
    }
    // Waiting until half the buffer is read means an erase moves no more bytes than it frees: with
    // 1000 bytes held and 600 read, 400 move.
    if (start_ > 0 && start_ >= buffer_.size() / 2) {   // keep the buffer from growing
        buffer_.erase(0, start_);
        start_ = 0;
    }
    buffer_.append(bytes);
}

MessageReader::Got MessageReader::Next(std::string& body) {
    if (skipping_ > 0) {
        size_t dropped = std::min(skipping_, buffer_.size() - start_);
        skipping_ -= dropped;
        start_ += dropped;
        if (skipping_ > 0) return Got::Nothing;
    }
    std::string_view unread(buffer_.data() + start_, buffer_.size() - start_);
    size_t end = unread.find("\r\n\r\n");
    if (end == std::string_view::npos) {
        if (unread.size() <= MaxHeader) return Got::Nothing;
        start_ = buffer_.size();        // no header ends in sight
        return Got::BadHeader;
    }
    // The limit is tested here too, because one large Feed can bring an overlong header together
    // with its end.
    long long length = end <= MaxHeader ? ContentLength(unread.substr(0, end)) : -1;
    size_t bodyStart = end + 4;
    // Without a length the body cannot be skipped: only the header goes, and the next call reads
    // what follows as a header.
    if (length < 0) {
        start_ += bodyStart;
        return Got::BadHeader;
    }
    if (static_cast<unsigned long long>(length) > MaxBody) {
        start_ += bodyStart;
        skipping_ = static_cast<size_t>(length);
        size_t dropped = std::min(skipping_, buffer_.size() - start_);
        skipping_ -= dropped;
        start_ += dropped;
        return Got::TooLarge;
    }
    // start_ stays on the header, so a later call parses it again once more bytes have come.
    if (unread.size() - bodyStart < static_cast<size_t>(length)) return Got::Nothing;
    body.assign(unread.substr(bodyStart, static_cast<size_t>(length)));
    start_ += bodyStart + static_cast<size_t>(length);
    return Got::Message;
}

// The length counts bytes, not characters, as the reader does.
std::string Frame(std::string_view body) {
    std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    framed += body;
    return framed;
}

}  // namespace lsp
