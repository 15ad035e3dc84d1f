// The notes on rows that are not imported as they stand: one line each on
// standard error, "<file>:<line>: <airport> <runway>: <reason>", the form
// editors and build tools read. With -q only the summary is printed.
#include <cstdio>

#include "vistacimport.h"

namespace vimport {

void Notes::Row(uint64_t line, std::string_view airport, std::string_view runway, const std::string& reason) {
    ++count_;
    if (quiet_) return;
    std::string text = file_ + ":" + std::to_string(line) + ": " + Ascii(airport, 40);
    if (!runway.empty()) text += " " + Ascii(runway, 40);
    text += ": " + reason + "\n";
    std::fputs(text.c_str(), out_);
}

void Notes::Say(const std::string& text) {
    ++count_;
    if (!quiet_) std::fputs(("vistacimport: " + text + "\n").c_str(), out_);
}

}  // namespace vimport
