// The CSV reader (RFC 4180): one record at a time from a buffered file, so
// a file of any size is read in the memory of one record. A record's
// fields are views into the buffer, or, for a record with quotes inside a
// field or a line break inside quotes, into strings kept from one record
// to the next, so that reading allocates nothing once they have grown.
#include <cstdio>
#include <cstring>

#include "vistacimport.h"

namespace vimport {

// Makes sure the buffer holds a byte at `at_`; false at the end of the file.
bool CsvReader::Fill() {
    if (at_ < held_) return true;
    held_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    at_ = 0;
    if (held_ == 0 && std::ferror(file_)) failed_ = true;
    return held_ > 0;
}

// The next byte of the file, or EOF.
int CsvReader::Get() { return Fill() ? static_cast<unsigned char>(buffer_[at_++]) : EOF; }

// Appends to `field` the bytes up to the next one that ends or quotes an
// unquoted field, in one pass over the buffer.
void CsvReader::TakePlain(std::string& field, Record& record) {
    while (Fill()) {
        const char* from = buffer_.data() + at_;
        const char* end = buffer_.data() + held_;
        const char* stop = from;
        while (stop < end && *stop != ',' && *stop != '\n' && *stop != '"') ++stop;
        size_t room = field.size() < MaxField ? MaxField - field.size() : 0;
        size_t count = static_cast<size_t>(stop - from);
        field.append(from, count < room ? count : room);
        if (count > room) record.cut = true;
        at_ += count;
        if (stop < end) return;
    }
}

// Makes the buffer hold the whole line from `at_` when it can: the bytes
// behind `at_` move to its front and more are read behind them. The line's
// end, or null when the buffer cannot hold it.
const char* CsvReader::LineEnd() {
    const char* from = buffer_.data() + at_;
    if (const void* end = std::memchr(from, '\n', held_ - at_)) return static_cast<const char*>(end);
    if (at_ == 0 && held_ == buffer_.size()) return nullptr;
    std::memmove(buffer_.data(), from, held_ - at_);
    held_ -= at_;
    at_ = 0;
    held_ += std::fread(buffer_.data() + held_, 1, buffer_.size() - held_, file_);
    if (std::ferror(file_)) failed_ = true;
    return static_cast<const char*>(std::memchr(buffer_.data(), '\n', held_));
}

// A line whole in the buffer whose quoted fields hold no quote and end
// at a separator: its fields, split at the commas. False (nothing taken)
// for any other line, which the general reader takes.
bool CsvReader::NextPlain(Record& record) {
    const char* end = LineEnd();
    const char* from = buffer_.data() + at_;
    if (!end || static_cast<size_t>(end - from) > MaxField) return false;
    record.fields.clear();
    const char* text = end > from && end[-1] == '\r' ? end - 1 : end;   // the line without a CR before its LF
    for (;;) {
        const char* begin = from;
        const char* stop;
        if (from < text && *from == '"') {   // fields are short: a loop beats a search call
            begin = ++from;
            while (from < text && *from != '"') ++from;
            if (from == text) return false;
            stop = from++;
            if (from != text && *from != ',') return false;
        } else {
            while (from < text && *from != ',' && *from != '"') ++from;
            if (from < text && *from == '"') return false;
            stop = from;
        }
        if (record.fields.size() == MaxFields) return false;
        record.fields.emplace_back(begin, static_cast<size_t>(stop - begin));
        if (from == text) break;
        ++from;                         // past the comma
    }
    at_ = static_cast<size_t>(end + 1 - buffer_.data());
    ++line_;
    return true;
}

// Reads the fields of a record into the kept strings, one byte at a time:
// the record that the quick reader does not take. Their count.
size_t CsvReader::NextQuoted(Record& record) {
    size_t used = 0;
    auto keep = [&](std::string& field, int c) {
        if (field.size() < MaxField) field.push_back(static_cast<char>(c));
        else record.cut = true;
    };
    for (;;) {
        if (used == owned_.size() && used < MaxFields) owned_.emplace_back();
        std::string& field = used < MaxFields ? owned_[used++] : scratch_;  // fields past the limit are dropped
        if (&field == &scratch_) record.cut = true;
        field.clear();
        if (Fill() && buffer_[at_] == '"') {
            ++at_;
            for (;;) {
                int c = Get();
                if (c == EOF) {
                    record.unterminated = true;
                    return used;
                }
                if (c == '"') {
                    if (!Fill() || buffer_[at_] != '"') break;
                    ++at_;
                }
                if (c == '\n') ++line_;
                keep(field, c);
            }
        }
        size_t quotedPart = field.size();   // a CR inside the quotes is data
        // After a closing quote the rest up to the separator is kept as it is.
        for (;;) {
            TakePlain(field, record);
            int c = Get();
            if (c == '"') {
                keep(field, c);
                continue;
            }
            if (c == ',') break;
            if (c == '\n') ++line_;
            if (field.size() > quotedPart && field.back() == '\r' && c == '\n') field.pop_back();
            return used;                // a line feed, or the end of the file
        }
    }
}

// Reads the next record: the quick way when it can, else byte by byte.
bool CsvReader::Next(Record& record) {
    record.line = line_;
    record.unterminated = false;
    record.cut = false;
    record.fields.clear();
    if (!Fill()) return false;
    if (NextPlain(record)) return true;
    size_t used = NextQuoted(record);
    record.fields.assign(owned_.begin(), owned_.begin() + static_cast<long>(used));
    return true;
}

}  // namespace vimport
