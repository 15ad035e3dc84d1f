// The CSV reader (RFC 4180): one record at a time from a buffered file, so
// a file of any size is read in the memory of one record.
#include <cstdio>

#include "vistacimport.h"

namespace vimport {

// The next byte of the file, or EOF.
int CsvReader::Get() {
    if (at_ == held_) {
        held_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
        at_ = 0;
        if (held_ == 0) {
            if (std::ferror(file_)) failed_ = true;
            return EOF;
        }
    }
    return static_cast<unsigned char>(buffer_[at_++]);
}

// Reads the next record. A quoted field may hold commas, doubled quotes
// and line breaks; a quote inside an unquoted field is kept as it is.
bool CsvReader::Next(Record& record) {
    record.fields.clear();
    record.line = line_;
    record.unterminated = false;
    record.cut = false;
    int c = Get();
    if (c == EOF) return false;
    std::string field;
    bool quoted = false;                // inside a quoted field
    bool wasQuoted = false;             // the field began with a quote
    auto keep = [&](int ch) {
        if (field.size() < MaxField) field.push_back(static_cast<char>(ch));
        else record.cut = true;
    };
    auto endField = [&]() {
        if (record.fields.size() < MaxFields) record.fields.push_back(std::move(field));
        else record.cut = true;
        field.clear();
        wasQuoted = false;
    };
    for (;; c = Get()) {
        if (c == EOF) {
            record.unterminated = quoted;
            endField();
            return true;
        }
        if (quoted) {
            if (c == '"') {
                int next = Get();
                if (next == '"') {
                    keep('"');
                    continue;
                }
                quoted = false;
                if (next == EOF) {
                    endField();
                    return true;
                }
                c = next;               // the byte after the closing quote
            } else {
                if (c == '\n') ++line_;
                keep(c);
                continue;
            }
        }
        if (c == '"' && field.empty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == ',') {
            endField();
        } else if (c == '\n') {
            ++line_;
            if (!wasQuoted && !field.empty() && field.back() == '\r') field.pop_back();
            endField();
            return true;
        } else if (c == '\r' && wasQuoted) {
            // the CR of a CR LF after a closing quote
        } else {
            keep(c);
        }
    }
}

}  // namespace vimport
