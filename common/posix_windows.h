// The few POSIX calls the programs use, made of Windows' own, so that one
// source serves both systems. The Windows build includes this file first in
// every source (-include, in CMakeLists.txt); only safe_files_windows.h
// names it besides.
//
// File names are UTF-8 throughout: every program carries a manifest that
// sets the process code page to UTF-8 (cmake/windows/utf8.manifest), so the
// command line, fopen and open take UTF-8 names, and the calls here widen
// them the same way.
//
// A file's status comes from its handle: the volume serial number and the
// file index stand for the device and the inode, so that "the same file"
// holds for another name, a hard link or another case of the same name.
#pragma once

#ifdef _WIN32

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

// Every open in the code asks for O_CLOEXEC, which on Windows is a handle
// not inherited, and a binary one: without _O_BINARY a CR LF would be read
// as LF and a byte 26 as the end of the file.
#define O_CLOEXEC (_O_BINARY | _O_NOINHERIT)
#define O_NOCTTY 0
#define O_NONBLOCK 0                    // Windows opens no pipe that waits for a writer
#define F_GETFD 1
#define F_GETFL 3
#define F_SETFL 4
#define S_IFLNK 0xA000                  // a reparse point, seen through lstat
#define S_ISLNK(mode) (((mode) & S_IFMT) == S_IFLNK)

// What the programs read of a file's status, with the fields named as
// POSIX names them.
struct PosixStatus {
    uint64_t st_dev = 0;                // the volume serial number
    uint64_t st_ino = 0;                // the file index on that volume
    unsigned st_mode = 0;               // the kind of file only: Windows has no mode bits
    uint32_t st_nlink = 0;
    int64_t st_size = 0;
    timespec st_mtim{};
    timespec st_ctim{};
};
#undef stat                            // the system's own, 64-bit forms
#undef fstat
#define stat PosixStatus
#define dev_t uint64_t                  // the system's own are too narrow for a serial number
#define ino_t uint64_t                  // and a file index
#define fstat PosixFstat
#define lstat PosixLstat

namespace PosixWindows {

// A UTF-8 text as UTF-16; "" for one that is no UTF-8.
inline std::wstring Widen(const char* text) {
    int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide.data(), length);
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

// A UTF-16 text as UTF-8.
inline std::string Narrow(const wchar_t* text) {
    int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::string();
    std::string narrow(static_cast<size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), length, nullptr, nullptr);
    narrow.resize(static_cast<size_t>(length - 1));
    return narrow;
}

// Sets errno for the last error of a Windows call; always -1.
inline int Failed() {
    switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE: errno = ENOENT; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: errno = EACCES; break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: errno = EEXIST; break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: errno = ENOMEM; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
    default: errno = EIO; break;
    }
    return -1;
}

// A Windows file time (100 ns since 1601) as a POSIX time.
inline timespec TimeOf(LARGE_INTEGER time) {
    constexpr int64_t From1601To1970 = 116444736000000000;
    int64_t ticks = time.QuadPart - From1601To1970;
    timespec out{};
    out.tv_sec = static_cast<time_t>(ticks / 10000000);
    out.tv_nsec = static_cast<long>(ticks % 10000000) * 100;
    return out;
}

// The status of the open handle; `links` tells whether a reparse point is
// shown as one (lstat) or was followed.
inline int StatusOf(HANDLE handle, PosixStatus& info, bool links) {
    info = PosixStatus{};
    DWORD type = ::GetFileType(handle);
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
        info.st_mode = type == FILE_TYPE_CHAR ? _S_IFCHR : _S_IFIFO;
        info.st_nlink = 1;
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION file{};
    if (!::GetFileInformationByHandle(handle, &file)) return Failed();
    info.st_dev = file.dwVolumeSerialNumber;
    info.st_ino = (static_cast<uint64_t>(file.nFileIndexHigh) << 32) | file.nFileIndexLow;
    info.st_nlink = file.nNumberOfLinks;
    info.st_size = static_cast<int64_t>((static_cast<uint64_t>(file.nFileSizeHigh) << 32) | file.nFileSizeLow);
    if (links && (file.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        info.st_mode = S_IFLNK;
    else
        info.st_mode = (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? _S_IFDIR : _S_IFREG;
    FILE_BASIC_INFO times{};
    if (::GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times)) {
        info.st_mtim = TimeOf(times.LastWriteTime);
        info.st_ctim = TimeOf(times.ChangeTime);
    }
    return 0;
}

// The status of the file a UTF-8 name leads to.
inline int StatusOfName(const char* name, PosixStatus& info, bool links) {
    std::wstring wide = Widen(name);
    HANDLE handle = ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | (links ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
    if (handle == INVALID_HANDLE_VALUE) return Failed();
    int result = StatusOf(handle, info, links);
    ::CloseHandle(handle);
    return result;
}

}  // namespace PosixWindows

inline int PosixLstat(const char* name, PosixStatus* info) { return PosixWindows::StatusOfName(name, *info, true); }
inline int PosixFstat(int fd, PosixStatus* info) {
    intptr_t handle = ::_get_osfhandle(fd);
    if (handle == -1) {
        errno = EBADF;
        return -1;
    }
    return PosixWindows::StatusOf(reinterpret_cast<HANDLE>(handle), *info, false);
}
// `stat` names the structure and the call alike, as in POSIX.
inline int PosixStatus(const char* name, struct PosixStatus* info) {
    return PosixWindows::StatusOfName(name, *info, false);
}

// F_GETFD: whether the number is an open file; F_GETFL and F_SETFL have no
// flags to give or take.
inline int fcntl(int fd, int command, int = 0) {
    if (command == F_GETFD) return ::_get_osfhandle(fd) == -1 ? -1 : 0;
    return 0;
}

// True for a console only: Windows' own _isatty says so for NUL and every
// other character device too.
inline int PosixIsatty(int fd) {
    DWORD mode = 0;
    intptr_t handle = ::_get_osfhandle(fd);
    return handle != -1 && ::GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) ? 1 : 0;
}
#define isatty PosixIsatty

// Reads at an offset; the programs give each file number one reader only.
inline ssize_t pread(int fd, void* data, size_t length, int64_t offset) {
    if (::_lseeki64(fd, offset, SEEK_SET) < 0) return -1;
    return ::_read(fd, data, static_cast<unsigned>(length > 0x40000000 ? 0x40000000 : length));
}

namespace PosixWindows {

// Fills the trailing XXXXXX of `pattern` with fresh letters and digits.
inline void FillPattern(char* pattern) {
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static uint64_t state = (static_cast<uint64_t>(::GetCurrentProcessId()) << 32) ^ ::GetTickCount64();
    size_t length = std::char_traits<char>::length(pattern);
    for (size_t i = length >= 6 ? length - 6 : 0; i < length; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        pattern[i] = Letters[(state >> 33) % (sizeof Letters - 1)];
    }
}

}  // namespace PosixWindows

// A new folder of the name `pattern` with its trailing XXXXXX filled in.
inline char* mkdtemp(char* pattern) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        PosixWindows::FillPattern(pattern);
        if (::CreateDirectoryW(PosixWindows::Widen(pattern).c_str(), nullptr)) return pattern;
        if (::GetLastError() != ERROR_ALREADY_EXISTS) return nullptr;
    }
    return nullptr;
}

// A scratch file removed when closed, in the user's temporary folder (the
// system's own tmpfile uses the root of the drive, which a user may not
// write).
inline std::FILE* PosixTmpfile() {
    wchar_t folder[MAX_PATH + 1];
    DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) return nullptr;
    std::string pattern = PosixWindows::Narrow(folder) + "vistac-XXXXXX";
    for (int attempt = 0; attempt < 100; ++attempt) {
        PosixWindows::FillPattern(pattern.data());
        int fd = ::_open(pattern.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_TEMPORARY | _O_NOINHERIT,
                         _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            std::FILE* file = ::_fdopen(fd, "w+b");
            if (!file) ::_close(fd);
            return file;
        }
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}
// A stream that reads the `size` bytes at `data`: the bytes are put in a
// scratch file, since the Windows runtime reads no memory as a stream.
// Only reading is asked of it.
inline std::FILE* PosixFmemopen(void* data, size_t size, const char*) {
    std::FILE* file = PosixTmpfile();
    if (!file) return nullptr;
    if (std::fwrite(data, 1, size, file) != size || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}
#define fmemopen PosixFmemopen

// The reason of a failed call in Windows' own words ("Access is denied"),
// when the last Windows error is the one errno tells of; otherwise the
// runtime's text for errno.
inline char* PosixStrerror(int error) {
    static char text[512];
    DWORD code = ::GetLastError();
    int saved = errno;
    bool same = code != 0 && (PosixWindows::Failed(), errno == error);
    errno = saved;
    wchar_t wide[256];
    if (same && ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, wide,
                                 256, nullptr) > 0) {
        std::string narrow = PosixWindows::Narrow(wide);
        while (!narrow.empty() && (narrow.back() == '\n' || narrow.back() == '\r' || narrow.back() == ' ' ||
                                   narrow.back() == '.'))
            narrow.pop_back();
        if (!narrow.empty() && narrow.size() < sizeof text) {
            std::memcpy(text, narrow.c_str(), narrow.size() + 1);
            return text;
        }
    }
    return ::strerror(error);
}

namespace std {
using ::PosixStrerror;
using ::PosixTmpfile;
}
#define tmpfile PosixTmpfile
#define strerror PosixStrerror

#endif  // _WIN32
