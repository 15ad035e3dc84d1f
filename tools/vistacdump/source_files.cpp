// The source and its side files on disk, and the check that the source
// compiles back to the scenery file.
//
// A side file never lands on the scenery file, on the output or on another
// side file, whatever name or link leads there: files that exist are
// compared by device and inode, names that do not by their folder's device
// and inode and their own name. The compiler opens `Section n <file>`
// relative to the current folder, so the check compiles with the current
// folder switched to where the side files lie, and back afterwards. It
// compiles without echo lines: they are no faults, and a long source has
// one for every jump tag.
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "safe_files.h"
#include "vistac.h"
#include "source_files.h"

namespace dump {

namespace {

namespace fs = std::filesystem;

constexpr size_t CompareBlock = size_t{1} << 16;

// Adds the line "vistacdump: <text>" to the messages; returns false, for the
// caller to return.
bool Report(std::string& messages, const std::string& text) {
    messages += "vistacdump: " + text + "\n";
    return false;
}

// Which file a name stands for: the device and inode of a file that exists,
// or of the folder of a name that does not exist yet, with that name.
struct FileKey {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;                   // "" for a file that exists
    bool operator==(const FileKey& other) const = default;
    bool operator<(const FileKey& other) const {
        return std::tie(device, inode, name) < std::tie(other.device, other.inode, other.name);
    }
};

// The key of a name that no file has yet.
FileKey NewFileKey(const std::string& path) {
    std::string folder = SafeFiles::FolderOf(path);
    struct stat info {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &info) != 0) return {0, 0, path};
    return {info.st_dev, info.st_ino, path.substr(folder.size())};
}

// The key of the file a path leads to, links followed.
FileKey KeyOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return {info.st_dev, info.st_ino, ""};
    return NewFileKey(SafeFiles::ResolveLinks(path));
}

// An output on its way to its name, abandoned unless it was committed, also
// when an exception ends the run.
struct PendingOutput {
    SafeFiles::PendingFile pending;
    PendingOutput() = default;
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;
    ~PendingOutput() {
        if (pending.file) SafeFiles::Abandon(pending);
    }
    // Writes the bytes and renames the file onto its name; false when some did not land.
    bool Finish(const void* data, size_t size) {
        if (size > 0 && std::fwrite(data, 1, size, pending.file) != size) {
            SafeFiles::Abandon(pending);
            return false;
        }
        return SafeFiles::Commit(pending);
    }
};

// Writes bytes to `path` through a temporary file; false when that fails.
bool WriteThroughTemporary(const std::string& path, const void* data, size_t size) {
    PendingOutput output;
    return SafeFiles::Create(path.c_str(), "wb", output.pending) && output.Finish(data, size);
}

// Where a side file goes: beside the output's name.
std::string SideFilePath(const std::string& outputPath, const SideFile& side) {
    return SafeFiles::FolderOf(outputPath) + side.name;
}

// Checks that a side file may be written at `path`: no file there, or a
// regular file that is neither the input, the output nor a side file named
// before. False with the message.
bool MayWriteSideFile(const std::string& path, const FileKey& input, const FileKey& output,
                      std::set<FileKey>& taken, std::string& messages) {
    struct stat info {};
    FileKey key;
    if (::lstat(path.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode))
            return Report(messages, path + " is a symbolic link, which a side file does not replace");
        if (!S_ISREG(info.st_mode))
            return Report(messages, path + " is not a regular file, which a side file does not replace");
        key = {info.st_dev, info.st_ino, ""};
    } else {
        key = NewFileKey(path);
    }
    if (key == input) return Report(messages, "the side file " + path + " is the scenery file itself");
    if (key == output) return Report(messages, "the side file " + path + " is the output file");
    if (!taken.insert(key).second) return Report(messages, "the side file " + path + " is another side file");
    return true;
}

// Writes the side files to `folder` ("" or ending in '/'); false with the message.
bool WriteSideFiles(const Image& image, const Source& source, const std::string& folder, std::string& messages) {
    for (const SideFile& side : source.sideFiles) {
        std::string path = folder + side.name;
        if (!WriteThroughTemporary(path, image.Bytes(side.from), static_cast<size_t>(side.to - side.from)))
            return Report(messages, "the side file " + path + " cannot be written");
    }
    return true;
}

// Makes a folder the current folder while in scope, and the one before the
// current folder again afterwards.
class CurrentFolder {
public:
    explicit CurrentFolder(const fs::path& folder) {
        std::error_code error;
        before_ = fs::current_path(error);
        if (!error) fs::current_path(folder, error);
        entered_ = !error;
    }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;
    ~CurrentFolder() {
        std::error_code error;
        if (entered_) fs::current_path(before_, error);
    }
    bool Entered() const { return entered_; }

private:
    fs::path before_;
    bool entered_ = false;
};

// Compares the file at `path` with the image: true when they differ, with
// `at` the first offset where they do. False for `readable` when the file
// cannot be opened.
bool Differs(const Image& image, const std::string& path, Offset& at, bool& readable) {
    at = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    readable = file != nullptr;
    if (!file) return true;
    std::vector<uint8_t> block(CompareBlock);
    bool differs = false;
    size_t got;
    while (!differs && (got = std::fread(block.data(), 1, block.size(), file)) > 0) {
        auto common = static_cast<size_t>(std::min<Offset>(got, image.Size() - at));
        const uint8_t* bytes = image.Bytes(at);
        size_t same = common;           // the whole block, unless a byte differs
        if (std::memcmp(block.data(), bytes, common) != 0)
            same = static_cast<size_t>(std::mismatch(block.begin(), block.begin() + static_cast<long>(common), bytes)
                                           .first - block.begin());
        at += same;
        differs = same < got;           // a byte differs, or the image ended
    }
    differs = differs || std::ferror(file) != 0 || at != image.Size();
    std::fclose(file);
    return differs;
}

// The compiler's console lines that report a fault, each indented and
// ending in a line feed: all but the echoes and the normal end message.
std::string FaultLines(const std::string& console) {
    std::string lines;
    for (size_t start = 0; start < console.size();) {
        size_t end = std::min(console.find_first_of("\r\n", start), console.size());
        std::string line = console.substr(start, end - start);
        start = end + 1;
        bool echo = line.rfind("ID word ", 0) == 0 || line.rfind("Line ", 0) == 0;
        if (!line.empty() && !echo && line != "Normal Compiler Stop") lines += "  " + line + "\n";
    }
    return lines;
}

// Compiles the source at `sourcePath` from `folder` into `target`, then
// compares; false with the messages.
bool CompileAndCompare(const Image& image, const std::string& sourcePath, const fs::path& folder,
                       const std::string& target, std::string& messages) {
    CompileResult result;
    {
        CurrentFolder in(folder);
        if (!in.Entered())
            return Report(messages, "the source cannot be checked: " + folder.string() + " cannot be entered");
        CompileOptions options;
        options.quiet = true;           // the echo lines are no faults, and a long source has many
        result = CompileFile(sourcePath, target, options);
    }
    Offset at = 0;
    bool readable = false;
    bool differs = Differs(image, target, at, readable);
    if (!readable && result.status == 0)
        return Report(messages, "the source cannot be checked: " + target + " cannot be read");
    if (readable && differs)
        Report(messages, "the source does not compile back to the same bytes: first difference at offset " +
                             OffsetText(at));
    if (result.status != 0) {
        Report(messages, "the source does not compile back cleanly: the compiler reported errors");
        messages += FaultLines(result.console);
    }
    return !differs && result.status == 0;
}

// Copies the unnamed temporary file into the output; false when some bytes
// did not land.
bool CopySpool(std::FILE* spool, std::FILE* output) {
    std::vector<uint8_t> block(CompareBlock);
    bool ok = std::fflush(spool) == 0 && std::fseek(spool, 0, SEEK_SET) == 0;
    size_t got;
    while (ok && (got = std::fread(block.data(), 1, block.size(), spool)) > 0)
        ok = std::fwrite(block.data(), 1, got, output) == got;
    return ok && std::ferror(spool) == 0;
}

}  // namespace

// Makes the folder; its path stays "" when that fails.
PrivateFolder::PrivateFolder() {
    std::error_code error;
    fs::path base = fs::temp_directory_path(error);
    if (!error) base = fs::absolute(base, error);
    if (error) return;
    std::string pattern = (base / "vistacdump-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern + "/";
}

// Removes the folder with all it holds.
PrivateFolder::~PrivateFolder() {
    std::error_code error;
    if (!path_.empty()) fs::remove_all(path_, error);
}

// Removes the temporary file of an output that was not finished.
SourceOutput::~SourceOutput() {
    if (pending_.file) SafeFiles::Abandon(pending_);
    if (spool_) std::fclose(spool_);
}

// Opens the temporary file beside the output, or the unnamed one.
bool SourceOutput::Open(const std::string& outputPath) {
    if (!SafeFiles::Create(outputPath.c_str(), "wb", pending_)) return false;
    if (pending_.temporary.empty()) spool_ = std::tmpfile();   // null: written to the output directly
    return true;
}

bool SourceOutput::Finish(const Image& image, const Source& source, const std::string& inputPath,
                          const std::string& outputPath, std::string& messages) {
    FileKey input = KeyOf(inputPath);
    FileKey target = KeyOf(pending_.target);
    std::set<FileKey> taken;
    for (const SideFile& side : source.sideFiles)
        if (!MayWriteSideFile(SideFilePath(outputPath, side), input, target, taken, messages)) return false;
    if (!WriteSideFiles(image, source, SafeFiles::FolderOf(outputPath), messages)) return false;
    bool copied = !spool_ || CopySpool(spool_, pending_.file);
    if (!copied) SafeFiles::Abandon(pending_);
    if (!copied || !SafeFiles::Commit(pending_)) return Report(messages, outputPath + " cannot be written");
    return true;
}

// Compiles the source from its own folder into a private one, and compares.
bool CheckSource(const Image& image, const std::string& outputPath, std::string& messages) {
    PrivateFolder folder;
    if (folder.Path().empty()) return Report(messages, "the source cannot be checked: no temporary folder can be made");
    std::string target = folder.Path() + "compiled.bgl";
    std::error_code error;
    fs::path sourcePath = fs::absolute(outputPath, error);
    if (error) return Report(messages, "the source cannot be checked: " + outputPath + " cannot be found again");
    return CompileAndCompare(image, sourcePath.string(), sourcePath.parent_path(), target, messages);
}

// Makes the private folder and opens the copy in it.
CheckedCopy::CheckedCopy() {
    if (!folder_.Path().empty()) file_ = std::fopen((folder_.Path() + "source.vsc").c_str(), "wb");
}

// Closes the copy; the folder goes with its member.
CheckedCopy::~CheckedCopy() {
    if (file_) std::fclose(file_);
}

// Writes the side files beside the copy, compiles it there and compares.
bool CheckedCopy::Check(const Image& image, const Source& source, bool copyFailed, std::string& messages) {
    const std::string& folder = folder_.Path();
    if (folder.empty()) return Report(messages, "the source cannot be checked: no temporary folder can be made");
    bool closed = file_ && std::fclose(file_) == 0;
    file_ = nullptr;
    std::string ignored;
    if (copyFailed || !closed || !WriteSideFiles(image, source, folder, ignored))
        return Report(messages, "the source cannot be checked: " + folder + " cannot be written");
    return CompileAndCompare(image, folder + "source.vsc", folder, folder + "compiled.bgl", messages);
}

}  // namespace dump
