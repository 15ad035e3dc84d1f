// The files that `vistacdump --source` writes, the source and its side
// files, and the check that the source compiles back to the scenery file.
// The source text goes to disk as it is written: into a temporary file that
// takes the output's name at the end, or, when it goes to standard output,
// into a copy in a private temporary folder where it is checked.
#pragma once

#include <cstdio>
#include <string>

#include "safe_files.h"
#include "writers.h"

namespace dump {

// The output file of the source while the source is written. The text goes
// to a temporary file beside the output, or, for an output that is no
// regular file (a device, a pipe), to an unnamed temporary file, so that
// nothing reaches the output before its side files are in place.
class SourceOutput {
public:
    SourceOutput() = default;
    SourceOutput(const SourceOutput&) = delete;
    SourceOutput& operator=(const SourceOutput&) = delete;
    ~SourceOutput();                    // abandons an output not finished

    // Opens the output; false when it cannot be created.
    bool Open(const std::string& outputPath);
    std::FILE* File() const { return spool_ ? spool_ : pending_.file; }

    // Writes the side files beside the output and puts the source in its
    // place; an ordinary file of the output's name is replaced and a link to
    // it stays a link. Before anything is written it refuses a side file
    // that would be the scenery file at `inputPath`, the output or another
    // side file, by any name, or that would replace a symbolic link or
    // anything but a regular file. False with the message added to `messages`.
    bool Finish(const Image& image, const Source& source, const std::string& inputPath,
                const std::string& outputPath, std::string& messages);

private:
    SafeFiles::PendingFile pending_;
    std::FILE* spool_ = nullptr;        // the unnamed temporary file, if any
};

// Compiles the source at `outputPath` from its own folder, where its side
// files lie, and compares what it gives with the scenery file. The
// compiled file is removed afterwards. False with the messages when the
// compiler reported errors or the bytes differ.
bool CheckSource(const Image& image, const std::string& outputPath, std::string& messages);

// A private folder in the temporary folder, removed with all it holds when
// it goes out of scope. Its path is absolute, so that it stays valid in
// another current folder.
class PrivateFolder {
public:
    PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    ~PrivateFolder();
    const std::string& Path() const { return path_; }   // ending in '/'; "" when none was made

private:
    std::string path_;
};

// A copy of a source that goes to standard output, in a private temporary
// folder where it is checked; the folder is removed with all it holds at
// the end.
class CheckedCopy {
public:
    CheckedCopy();
    CheckedCopy(const CheckedCopy&) = delete;
    CheckedCopy& operator=(const CheckedCopy&) = delete;
    ~CheckedCopy();

    std::FILE* File() const { return file_; }  // null when no copy could be made

    // Writes the side files beside the copy, compiles it there and compares,
    // as CheckSource does; `copyFailed` tells that the copy did not all land.
    bool Check(const Image& image, const Source& source, bool copyFailed, std::string& messages);

private:
    PrivateFolder folder_;
    std::FILE* file_ = nullptr;
};

}  // namespace dump
