// The two writers of vistacdump, which consume the reader's walk of a
// scenery file: the listing, and a source that compiles back to the same
// bytes.
#pragma once

#include <string>
#include <vector>

#include "scenery_reader.h"

namespace dump {

using namespace reader;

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
