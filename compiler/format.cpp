// The formatter: a source with one blank between the words of each
// statement and no trailing blanks, which compiles to the very same bytes
// and console text. Whatever the compiler reads other than as words is
// kept exactly: indentation, comments, blank lines, line ends, a byte-order
// mark, the text of Area and Description, everything from a carriage return
// or NUL on, a last line without a line feed, and lines at the length or
// word limits. A line it cannot be sure of is left as it is.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "safe_files.h"
#include "vistac.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// True for a keyword whose statement reads the raw line, not its words.
bool ReadsRawLine(std::string_view word) { return word == "Area" || word == "Description"; }

// The formatted text of one line without its line feed; `text` is what the
// compiler reads of it (up to a carriage return or NUL), `rest` what follows.
std::string FormatLine(std::string_view text, std::string_view rest) {
    // Everything before the line feed but a last carriage return fills the
    // line buffer: a line at or past its limit stays as it is.
    size_t filled = text.size() + rest.size() - (rest.ends_with('\r') ? 1 : 0);
    if (filled >= LineSize - 1) return std::string(text) + std::string(rest);
    size_t start = 0;
    while (start < text.size() && IsBlank(text[start])) ++start;
    std::string out(text.substr(0, start));   // the indentation stays
    int words = 0;
    size_t p = start;
    while (p < text.size()) {
        if (text[p] == ';') {                 // a comment to the end, as written
            out += text.substr(p);
            p = text.size();
            break;
        }
        size_t end = p;
        while (end < text.size() && !IsBlank(text[end])) ++end;
        std::string_view word = text.substr(p, end - p);
        if (words == 0 && ReadsRawLine(word)) return std::string(text) + std::string(rest);
        if (words > 0) out += ' ';
        out += word;
        ++words;
        p = end;
        while (p < text.size() && IsBlank(text[p])) ++p;
        if (p < text.size() && text[p] == ';') out += text.substr(end, p - end);   // blanks before a comment stay
    }
    if (words >= MaxTokens) return std::string(text) + std::string(rest);   // refused as too many words
    if (words == 0 && p == start) out.clear();   // a line of blanks alone is a blank line
    return out + std::string(rest);
}

}  // namespace

std::string FormatSource(std::string_view source) {
    std::string out;
    out.reserve(source.size());
    size_t at = 0;
    if (source.starts_with("\xEF\xBB\xBF")) {
        out += source.substr(0, 3);
        at = 3;
    }
    while (at < source.size()) {
        size_t feed = source.find('\n', at);
        if (feed == std::string_view::npos) {   // a last line without a line feed is never compiled
            out += source.substr(at);
            break;
        }
        std::string_view line = source.substr(at, feed - at);
        size_t stop = line.find_first_of(std::string_view("\r\0", 2));
        std::string_view text = line.substr(0, stop == std::string_view::npos ? line.size() : stop);
        out += FormatLine(text, line.substr(text.size()));
        out += '\n';
        at = feed + 1;
    }
    return out;
}

// ---- vistac --format -----------------------------------------------------------

namespace {

// Reads a whole regular file; false with the message on standard error.
bool ReadSourceText(const char* name, std::string& text) {
    std::FILE* in = std::fopen(name, "rb");
    if (!in) {
        std::fprintf(stderr, "%s Not Found.\n", name);
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(::fileno(in), &info) == 0 && S_ISREG(info.st_mode);
    char block[1 << 16];
    for (size_t got; ok && (got = std::fread(block, 1, sizeof block, in)) > 0;) text.append(block, got);
    ok = ok && std::ferror(in) == 0;
    std::fclose(in);
    if (!ok) std::fprintf(stderr, "%s Read Error.\n", name);
    return ok;
}

}  // namespace

int RunFormat(const char* source, bool inPlace) {
    std::string text;
    if (!ReadSourceText(source, text)) return 1;
    std::string formatted = FormatSource(text);
    if (!inPlace) {
        bool ok = std::fwrite(formatted.data(), 1, formatted.size(), stdout) == formatted.size();
        return std::fflush(stdout) == 0 && ok ? 0 : 1;
    }
    if (formatted == text) return 0;      // nothing to change: the file is left alone
    SafeFiles::PendingFile pending;
    if (!SafeFiles::Create(source, "wb", pending)) {
        std::fprintf(stderr, "%s Creation Error.\n", source);
        return 1;
    }
    bool ok = std::fwrite(formatted.data(), 1, formatted.size(), pending.file) == formatted.size();
    if (!ok) {
        SafeFiles::Abandon(pending);
    } else if (SafeFiles::Commit(pending)) {
        return 0;
    }
    std::fprintf(stderr, "%s Write Error.\n", source);
    return 1;
}
