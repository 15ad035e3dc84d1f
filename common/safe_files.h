// Writing a target without risking what it held. The bytes go to a new
// temporary file in the target's folder, which is renamed onto the target
// only once everything has been written, so an existing target stays whole
// until then and is never replaced by a half-written or failed run. The
// new file takes over the old one's permission bits, and its owner and
// group as far as the user may give them. The signals that end a run from
// outside remove the temporary files first. A target that the user may not
// write is refused rather than renamed over, and so is a loop of links. A
// target that the user may write in a folder that the user may not is
// written through the system's temporary folder and copied over in place
// once complete. Header-only, so that each converter stays one source file
// that links only the standard library.
#pragma once

#ifdef _WIN32
#include "safe_files_windows.h"   // the same calls in Windows' own forms
#else

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pending_files.h"

namespace SafeFiles {

constexpr int MaxLinkDepth = 40;        // as the system's own path lookup allows
constexpr size_t MaxTemporaryStem = 200;   // characters of the target's name in a temporary file's

// Removes every temporary file still pending, then ends the process by the
// signal's own default action.
inline void RemovePendingAndExit(int signal) {
    for (int i = 0; i < PendingSlots; ++i)
        if (PendingNames[i][0] != '\0') ::unlink(PendingNames[i]);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// A closed standard stream gets /dev/null opened read-only in its place:
// writes to it still fail, and no file that the run opens takes its number
// (console lines would otherwise land in that file).
inline void HoldClosedStreams() {
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) == -1 && ::open("/dev/null", O_RDONLY) == -1) return;
}

// Holds closed standard streams; every catchable signal whose default
// action ends the process removes the temporary files first; a closed
// console (SIGPIPE) or a file size limit (SIGXFSZ) become write errors that
// the program reports. The fault signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGSYS, SIGABRT) are left to the sanitizers. Every program calls it first.
inline void InstallSignalHandlers() {
    HoldClosedStreams();
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXCPU, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                       SIGPWR, SIGTRAP, SIGIO, SIGSTKFLT})
        std::signal(signal, RemovePendingAndExit);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) std::signal(signal, RemovePendingAndExit);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

// The folder part of a path, with its last '/', or "" for a bare name.
inline std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The path that a chain of symbolic links ends at (the path itself when it
// is no link); a target that is a link is written through it, so the link
// stays a link.
inline std::string ResolveLinks(std::string path) {
    for (int depth = 0; depth < MaxLinkDepth; ++depth) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
        std::string link(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
        if (length <= 0 || static_cast<size_t>(length) >= link.size()) break;
        link.resize(static_cast<size_t>(length));
        path = link[0] == '/' ? link : FolderOf(path) + link;
    }
    return path;
}

// True when `path` is a symbolic link: after ResolveLinks, a chain that
// never ends (a loop) or runs longer than the system follows.
inline bool IsLink(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The system's temporary folder, with its last '/': TMPDIR, else /tmp.
inline std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    std::string path = folder && *folder ? folder : "/tmp";
    return path.back() == '/' ? path : path + "/";
}

// True when a file could not be created for want of the right to write
// its folder.
inline bool FolderRefused(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// The permission bits a newly created file gets: 0666 less the umask.
inline mode_t NewFileMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// True when the existing regular file `target` may be written by this user,
// checked by opening it for writing the way the program itself would
// (neither created nor truncated) and closing it at once: a read-only mode
// (EACCES), a read-only file system (EROFS) and an immutable file (EPERM)
// refuse, with errno saying why; root may write what it may open.
inline bool MayWrite(const std::string& target) {
    int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Gives a new file the old one's owner and group; true when it could.
// Only root may give a file to another user; any user keeps the group of
// which it is a member. The owner goes first, as a change of owner clears
// the set-user-ID and set-group-ID bits.
inline bool KeepOwner(int fd, const struct stat& old) {
    return ::fchown(fd, old.st_uid, old.st_gid) == 0 || ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
}

// Gives a temporary file that is to take the target's place the old
// target's owner, group and permission bits, or a new file's bits.
inline void TakeOverAttributes(int fd, bool exists, const struct stat& old) {
    if (exists) KeepOwner(fd, old);
    ::fchmod(fd, exists ? (old.st_mode & 07777) : NewFileMode());
}

// Creates a temporary file named after `name` in `folder` (ending in '/',
// or "" for the current one) and keeps its name for the signal handler;
// its descriptor, or -1 with errno saying why.
inline int MakeTemporary(const std::string& folder, const std::string& name, std::string& temporary) {
    temporary = folder + "." + name.substr(0, MaxTemporaryStem) + ".XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd >= 0) RememberPending(temporary);
    return fd;
}

// A temporary file in the system's temporary folder, for a target whose
// own folder refused one; -1, with errno saying why the target's folder
// refused, when that folder cannot be used either.
inline int MakeTemporaryElsewhere(const std::string& name, std::string& temporary) {
    int refusal = errno;
    int fd = MakeTemporary(TemporaryFolder(), name, temporary);
    if (fd < 0) errno = refusal;
    return fd;
}

// An output on its way to its target.
struct PendingFile {
    std::string target;                 // where the bytes end up, links resolved
    std::string temporary;              // "" when the target is written directly
    bool copyOver = false;              // the temporary file is elsewhere: copied over the target
    std::FILE* file = nullptr;
};

// Opens an output for `target` with the fopen `mode` ("wb" or "wb+"): a new
// temporary file beside the target, with the permission bits, owner and
// group of the existing target, or those of a new file. A target that
// exists and is no regular file (a device, a pipe) is opened directly; one
// whose folder refuses a new file, in the system's temporary folder. False
// (errno saying why) when nothing could be created, when the existing
// target is one the user may not write, which the rename would otherwise go
// around, and when the target is a loop of links (ELOOP), which it would
// replace by a file.
inline bool Create(const char* target, const char* mode, PendingFile& pending) {
    pending = PendingFile{};
    pending.target = ResolveLinks(target);
    if (IsLink(pending.target)) {
        errno = ELOOP;
        return false;
    }
    struct stat info {};
    bool exists = ::stat(pending.target.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) {
        pending.file = std::fopen(pending.target.c_str(), mode);
        return pending.file != nullptr;
    }
    if (exists && !MayWrite(pending.target)) return false;
    std::string name = pending.target.substr(FolderOf(pending.target).size());
    std::string temporary;
    int fd = MakeTemporary(FolderOf(pending.target), name, temporary);
    pending.copyOver = fd < 0 && exists && FolderRefused(errno);
    if (pending.copyOver) fd = MakeTemporaryElsewhere(name, temporary);
    if (fd < 0) return false;
    if (!pending.copyOver) TakeOverAttributes(fd, exists, info);
    pending.file = ::fdopen(fd, mode);
    if (!pending.file) {
        ::close(fd);
        ::unlink(temporary.c_str());
        ForgetPending(temporary);
        return false;
    }
    pending.temporary = temporary;
    return true;
}

// Closes the output and removes its temporary file; the target stays as it was.
inline void Abandon(PendingFile& pending) {
    if (pending.file) std::fclose(pending.file);
    pending.file = nullptr;
    if (pending.temporary.empty()) return;
    ::unlink(pending.temporary.c_str());
    ForgetPending(pending.temporary);
    pending.temporary.clear();
}

// Writes the bytes of the file `from` over those of `to`, in place, and
// cuts `to` to their length; false when a byte did not land. Writing over
// the old bytes before cutting needs no room on the disk for a file no
// longer than the old one. Not atomic: a failure or a signal on the way
// leaves the target part old, part new.
inline bool CopyOver(const std::string& from, const std::string& to) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    int out = ::open(to.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    bool ok = in >= 0 && out >= 0;
    static char buffer[1 << 16];
    off_t length = 0;
    for (ssize_t got = 0; ok && (got = ::read(in, buffer, sizeof buffer)) != 0;) {
        ok = got > 0;
        for (ssize_t put = 0, wrote = 0; ok && put < got; put += wrote) {
            wrote = ::write(out, buffer + put, static_cast<size_t>(got - put));
            ok = wrote > 0;
        }
        length += got;
    }
    ok = ok && ::ftruncate(out, length) == 0;
    if (out >= 0) ok = ::close(out) == 0 && ok;
    if (in >= 0) ::close(in);
    return ok;
}

// Closes the output and puts it in the target's place (renamed onto it, or
// copied over it from the system's temporary folder); false when its bytes
// did not all land, in which case a renamed target stays as it was.
inline bool Commit(PendingFile& pending) {
    if (!pending.file) return false;
    bool ok = std::fflush(pending.file) == 0 && std::ferror(pending.file) == 0;
    ok = std::fclose(pending.file) == 0 && ok;
    pending.file = nullptr;
    if (pending.temporary.empty()) return ok;
    if (ok && pending.copyOver)
        ok = CopyOver(pending.temporary, pending.target);
    else if (ok)
        ok = std::rename(pending.temporary.c_str(), pending.target.c_str()) == 0;
    if (!ok || pending.copyOver) ::unlink(pending.temporary.c_str());
    ForgetPending(pending.temporary);
    pending.temporary.clear();
    return ok;
}

// True when two names are one file: the same device and inode.
inline bool SameInode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace SafeFiles

#endif  // _WIN32
