// The two writers of vistacdump, which consume the reader's walk of a
// scenery file: the listing, and a source that compiles back to the same
// bytes.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "scenery_reader.h"

namespace dump {

using namespace reader;

// ---- Text on its way out (text_out.cpp)

// Text on its way out: kept in a buffer and handed on in pieces to a
// capture string or to an open file, and to a second file if one is given.
// A write that failed is remembered, and the text after it is dropped.
class TextOut {
public:
    TextOut(std::string* capture, std::FILE* file, std::FILE* copy = nullptr)
        : capture_(capture), file_(file), copy_(copy) {}
    TextOut(const TextOut&) = delete;
    TextOut& operator=(const TextOut&) = delete;

    void Put(std::string_view text) {
        if (text.empty()) return;
        std::memcpy(Room(text.size()), text.data(), text.size());
        used_ += text.size();
    }
    void Put(char c) {
        *Room(1) = c;
        used_ += 1;
    }
    void Line(std::string_view text) {
        Put(text);
        Put('\n');
    }
    void PutQuoted(std::string_view text);              // as AppendQuoted writes it
    // Hands the text on when enough of it has gathered.
    void Pass() {
        if (used_ >= PassSize) Drain();
    }
    // Hands on the rest; false when some text did not land in the file or the copy.
    bool Finish();
    bool FileFailed() const { return fileFailed_; }
    bool CopyFailed() const { return copyFailed_; }

private:
    static constexpr size_t PassSize = size_t{1} << 20;
    // Room for `count` more characters behind the text gathered.
    char* Room(size_t count) {
        if (buffer_.size() - used_ < count) buffer_.resize(2 * buffer_.size() + count);
        return buffer_.data() + used_;
    }
    void Drain();

    std::string* capture_;
    std::FILE* file_;
    std::FILE* copy_;
    std::string buffer_;                // the text: [0, used_), the rest is room
    size_t used_ = 0;
    bool fileFailed_ = false;
    bool copyFailed_ = false;
};

// Writes the listing. Returns false when it had to mark bytes that it
// could not read as records or a line with "!" (see the listing's file).
bool WriteListing(const Image& image, const File& file, const std::string& name, TextOut& out);

// Bytes [from, to) of the scenery file, which the source copies with
// `Section n <name>`; the name is one word, relative to the source's folder.
struct SideFile {
    std::string name;
    Offset from;
    Offset to;
};

// What a source written for a scenery file needs beside its text.
struct Source {
    std::vector<SideFile> sideFiles;
    bool complete = true;               // every byte is reproduced, given the side files
};

// Writes the source of the file to `out`. Side files are named after
// `outputPath`, or after `name` when the source goes to standard output
// (outputPath empty); the source then says that they are not written.
Source WriteSource(const Image& image, const File& file, const std::string& name, const std::string& outputPath,
                   TextOut& out);

}  // namespace dump
