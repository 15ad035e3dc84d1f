// Compiled files copied whole into the scenery: objects named by Link and
// sections named by a Section line. A scenery often links the same objects
// many times, so the files read are kept, each with the identity the file
// system gave it; a file is read again whenever that identity has changed.
// A name is looked up, and its file checked (not the target, a regular
// file, the same identity), once: its later lines take the kept bytes
// without asking the file system again, which cost 91 % of a run of Link
// lines of one file (one stat per line). A file replaced during the run is
// seen when it is named by another name, or once it has been dropped to
// make room.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "safe_files.h"
#include "vistac.h"

namespace {

// What tells one state of a file from another: the same file, the same
// length, the same times of last change.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    explicit FileIdentity(const struct stat& info)
        : device(info.st_dev), inode(info.st_ino), size(info.st_size), modified(info.st_mtim), changed(info.st_ctim) {}
    FileIdentity() = default;

    bool operator==(const FileIdentity& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

struct KeptFile {
    FileIdentity identity;
    std::vector<uint8_t> bytes;
    uint64_t lastUse = 0;                // for letting the longest unused go first
};

// Every file read is kept, by the path it was read from, up to KeptBytes in
// all: a scenery may link dozens of shared objects in turn, and reading
// each one again costs five times what copying it from memory does (32
// objects linked in turn against one, measured with the benchmark's link
// mode). When a new file does not fit, the files unused longest go.
constexpr size_t KeptBytes = size_t{2} << 20;
std::unordered_map<std::string, KeptFile> Kept;
size_t KeptTotal = 0;
uint64_t Uses = 0;
// The names checked in this run, each with its kept file; forgotten
// whenever a kept file goes, so that none names a file no longer kept.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
};
std::unordered_map<std::string, KeptFile*, NameHash, std::equal_to<>> CheckedNames;

// The kept file of a name checked before, or null.
const KeptFile* FindChecked(const char* name) {
    auto checked = CheckedNames.find(std::string_view(name));
    if (checked == CheckedNames.end()) return nullptr;
    checked->second->lastUse = ++Uses;
    return checked->second;
}

// Drops a kept file, and with it every name checked.
void DropKept(std::unordered_map<std::string, KeptFile>::iterator file) {
    KeptTotal -= file->second.bytes.size();
    Kept.erase(file);
    CheckedNames.clear();
}

const KeptFile* FindKept(const std::string& path, const FileIdentity& identity) {
    auto found = Kept.find(path);
    if (found == Kept.end() || !(found->second.identity == identity)) return nullptr;
    found->second.lastUse = ++Uses;
    return &found->second;
}

// Forgets kept files, the longest unused first, until `length` more bytes fit.
void MakeRoom(size_t length) {
    while (!Kept.empty() && KeptTotal + length > KeptBytes) {
        auto oldest = std::min_element(Kept.begin(), Kept.end(), [](const auto& a, const auto& b) {
            return a.second.lastUse < b.second.lastUse;
        });
        DropKept(oldest);
    }
}

// Reads a file of at most MaxFileSize bytes from `path` and keeps it; null
// after a fatal error, which names the file as the source did. The length
// the file system gives the open file is the file's length: a file of
// length 0 has no content, whatever a read would give (/proc/self/stat), a
// file past the limit is too large without a read, and no read goes past
// that length.
const KeptFile* ReadKept(const std::string& path, const char* name) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        FatalError("File Error : %s does not exist.", name);
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {  // replaced since it was looked at
        std::fclose(file);
        FatalError("File Error : %s is not a regular file.", name);
        return nullptr;
    }
    if (info.st_size == 0) {
        std::fclose(file);
        FatalError("File Error : %s No content", name);
        return nullptr;
    }
    if (info.st_size > MaxFileSize) {
        std::fclose(file);
        FatalError("File Error : %s Too large", name);
        return nullptr;
    }
    std::setvbuf(file, nullptr, _IONBF, 0);  // read straight into the block
    // Taken once and kept for later files; left unfilled, since only what
    // a read filled is used (zeroing it was a sixth of a small run).
    static std::unique_ptr<uint8_t[]> block;
    try {
        if (!block) block = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(MaxFileSize));
    } catch (const std::bad_alloc&) {
        std::fclose(file);
        FatalError("Malloc Error : Not enough memory");
        return nullptr;
    }
    const size_t size = static_cast<size_t>(info.st_size);
    size_t length = 0;
    while (length < size) {
        size_t got = std::fread(block.get() + length, 1, size - length, file);
        if (got == 0) break;
        length += got;
    }
    std::fclose(file);
    if (length == 0) {                  // emptied since its length was taken
        FatalError("File Error : %s No content", name);
        return nullptr;
    }
    try {
        auto old = Kept.find(path);
        if (old != Kept.end()) DropKept(old);
        MakeRoom(length);
        KeptFile& kept = Kept[path];
        kept.bytes.assign(block.get(), block.get() + length);
        kept.identity = FileIdentity(info);
        kept.lastUse = ++Uses;
        KeptTotal += length;
        return &kept;
    } catch (const std::bad_alloc&) {
        Kept.erase(path);
        CheckedNames.clear();
        FatalError("Malloc Error : Not enough memory");
        return nullptr;
    }
}

// Where a file named in the source is read from: the name itself (from the
// current folder), or, for a relative name not found there, the source's
// own folder and then each -I folder in order. `known` tells whether any
// place has it; `info` is then its status.
std::string LocateFile(const char* name, struct stat& info, bool& known) {
    known = ::stat(name, &info) == 0;
    if (known || name[0] == '/') return name;
    std::vector<std::string> folders;     // each with the separator that ends it
    std::string sourceFolder = SafeFiles::FolderOf(SourceName);   // on Windows '\' ends a folder too
    if (!sourceFolder.empty()) folders.push_back(sourceFolder);
    for (const std::string& folder : Options.includeFolders) folders.push_back(folder + "/");
    for (const std::string& folder : folders) {
        std::string path = folder + name;
        if (::stat(path.c_str(), &info) == 0) {
            known = true;
            return path;
        }
    }
    return name;
}

}  // namespace

// The scenery file being written is never read: it is not whole yet. Only
// regular files are opened: a pipe, a terminal or a device could block or
// never end.
int32_t CopyCompiledFile(const char* name) {
    if (const KeptFile* file = FindChecked(name)) {
        BeginRecord();                  // the caller ends it
        PutBytes(file->bytes.data(), file->bytes.size());
        return static_cast<int32_t>(file->bytes.size());
    }
    struct stat info {};
    bool known = false;
    std::string path = LocateFile(name, info, known);
    if (IsTargetFile(path.c_str(), known ? &info : nullptr)) {
        FatalError("File Error : %s is the target file.", name);
        return -1;
    }
    if (known && !S_ISREG(info.st_mode)) {
        FatalError("File Error : %s is not a regular file.", name);
        return -1;
    }
    const KeptFile* file = known ? FindKept(path, FileIdentity(info)) : nullptr;
    if (!file) file = ReadKept(path, name);
    if (!file) return -1;
    try {
        CheckedNames[name] = &Kept.at(path);
    } catch (const std::bad_alloc&) {
        // only the next line of this name asks the file system again
    }
    BeginRecord();                      // the caller ends it
    PutBytes(file->bytes.data(), file->bytes.size());
    return static_cast<int32_t>(file->bytes.size());
}

void ForgetCompiledFiles() {
    Kept.clear();
    CheckedNames.clear();
    KeptTotal = 0;
    Uses = 0;
}
