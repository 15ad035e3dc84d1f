// The Windows forms of the file-safety calls (safe_files.h includes this
// file instead of its POSIX forms): the same promises, kept with Windows'
// own calls. The bytes go to a new temporary file in the target's folder,
// which MoveFileExW puts in the target's place (replacing it, and written
// through to the disk) only once everything has been written. Ctrl+C,
// Ctrl+Break and a closed console remove the temporary files first. A
// target that the user may not write (read-only, or refused by its access
// list) is refused rather than replaced.
#pragma once

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pending_files.h"
#include "posix_windows.h"

namespace SafeFiles {

// Removes every temporary file still pending. The files were opened with
// FILE_SHARE_DELETE, so they may be deleted while open; they are gone once
// the process has ended, which follows at once.
inline void RemovePending() {
    for (int i = 0; i < PendingSlots; ++i)
        if (PendingNames[i][0] != '\0') ::DeleteFileW(PosixWindows::Widen(PendingNames[i]).c_str());
}

// Ctrl+C, Ctrl+Break, the console closed, the user logging off or the
// system shutting down: the temporary files go, then the process ends as
// Windows ends it after Ctrl+C.
inline BOOL WINAPI RemovePendingAndExit(DWORD) {
    RemovePending();
    ::ExitProcess(STATUS_CONTROL_C_EXIT);
    return TRUE;
}

// A closed standard stream gets NUL opened read-only in its place, so that
// no file that the run opens takes its number.
inline void HoldClosedStreams() {
    for (int fd = 0; fd <= 2; ++fd)
        if (::_get_osfhandle(fd) == -1 && ::_open("NUL", _O_RDONLY | _O_BINARY) == -1) return;
}

// The console's output code page before the run, given back at its end.
inline UINT ConsoleCodePage = 0;
inline void RestoreConsoleCodePage() { ::SetConsoleOutputCP(ConsoleCodePage); }

// A console shows the UTF-8 the programs write, and the escape sequences of
// the terminal rendering.
inline void PrepareConsole() {
    DWORD mode = 0;
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (!::GetConsoleMode(out, &mode)) return;
    ::SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    ConsoleCodePage = ::GetConsoleOutputCP();
    if (ConsoleCodePage != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) std::atexit(RestoreConsoleCodePage);
}

// Holds closed standard streams; makes the standard streams binary, so that
// the console text through a pipe is byte for byte the Linux build's (no
// CR added before each LF); the console control events remove the
// temporary files first. Every program calls it first.
inline void InstallSignalHandlers() {
    HoldClosedStreams();
    for (int fd = 0; fd <= 2; ++fd) ::_setmode(fd, _O_BINARY);
    PrepareConsole();
    ::SetConsoleCtrlHandler(RemovePendingAndExit, TRUE);
}

// The folder part of a path, with its last '/' or '\' (or the ':' of a
// drive), or "" for a bare name.
inline std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of("/\\:");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The path that a symbolic link ends at (the path itself when it is none);
// a target that is a link is written through it, so the link stays a link.
inline std::string ResolveLinks(std::string path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    HANDLE handle = ::CreateFileW(PosixWindows::Widen(path.c_str()).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return path;
    wchar_t final[32768];
    DWORD length = ::GetFinalPathNameByHandleW(handle, final, 32768, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    ::CloseHandle(handle);
    return length > 0 && length < 32768 ? PosixWindows::Narrow(final) : path;
}

// True when the existing regular file `target` may be written by this user:
// a read-only file is refused (for every user, as Windows refuses to open
// one for writing), and so is one that cannot be opened for writing the
// way the program itself would, as an access list may refuse; errno says
// why.
inline bool MayWrite(const std::string& target) {
    DWORD attributes = ::GetFileAttributesW(PosixWindows::Widen(target.c_str()).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        errno = EACCES;
        return false;
    }
    HANDLE handle = ::CreateFileW(PosixWindows::Widen(target.c_str()).c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        PosixWindows::Failed();
        return false;
    }
    ::CloseHandle(handle);
    return true;
}

// A new temporary file `pattern` (its XXXXXX filled in), open for reading
// and writing, which another call may delete while it is open; -1 when none
// could be created.
inline int CreateTemporary(std::string& pattern) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        PosixWindows::FillPattern(pattern.data());
        HANDLE handle = ::CreateFileW(PosixWindows::Widen(pattern.c_str()).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (::GetLastError() == ERROR_FILE_EXISTS) continue;
            return PosixWindows::Failed();
        }
        int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
        if (fd < 0) {
            ::CloseHandle(handle);
            ::DeleteFileW(PosixWindows::Widen(pattern.c_str()).c_str());
        }
        return fd;
    }
    errno = EEXIST;
    return -1;
}

// An output on its way to its target.
struct PendingFile {
    std::string target;                 // where the bytes end up, links resolved
    std::string temporary;              // "" when the target is written directly
    std::FILE* file = nullptr;
};

// Opens an output for `target` with the fopen `mode` ("wb" or "wb+"): a new
// temporary file beside the target. A target that exists and is no regular
// file (NUL, a console, a pipe) is opened directly. False (errno saying
// why) when nothing could be created, or when the existing target is one
// the user may not write, which the rename would otherwise go around.
inline bool Create(const char* target, const char* mode, PendingFile& pending) {
    pending = PendingFile{};
    pending.target = ResolveLinks(target);
    struct stat info {};
    bool exists = ::stat(pending.target.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) {
        pending.file = std::fopen(pending.target.c_str(), mode);
        return pending.file != nullptr;
    }
    if (exists && !MayWrite(pending.target)) return false;
    std::string name = pending.target.substr(FolderOf(pending.target).size()).substr(0, 200);
    std::string temporary = FolderOf(pending.target) + "." + name + ".XXXXXX";
    int fd = CreateTemporary(temporary);
    if (fd < 0) return false;
    RememberPending(temporary);
    pending.file = ::_fdopen(fd, mode);
    if (!pending.file) {
        ::_close(fd);
        ::DeleteFileW(PosixWindows::Widen(temporary.c_str()).c_str());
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
    ::DeleteFileW(PosixWindows::Widen(pending.temporary.c_str()).c_str());
    ForgetPending(pending.temporary);
    pending.temporary.clear();
}

// Closes the output and puts it in the target's place; false when its bytes
// did not all land, in which case the target stays as it was.
inline bool Commit(PendingFile& pending) {
    if (!pending.file) return false;
    bool ok = std::fflush(pending.file) == 0 && std::ferror(pending.file) == 0;
    ok = std::fclose(pending.file) == 0 && ok;
    pending.file = nullptr;
    if (pending.temporary.empty()) return ok;
    std::wstring temporary = PosixWindows::Widen(pending.temporary.c_str());
    if (ok)
        ok = ::MoveFileExW(temporary.c_str(), PosixWindows::Widen(pending.target.c_str()).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok) ::DeleteFileW(temporary.c_str());
    ForgetPending(pending.temporary);
    pending.temporary.clear();
    return ok;
}

// True when two names are one file: the same volume and file index.
inline bool SameInode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace SafeFiles
