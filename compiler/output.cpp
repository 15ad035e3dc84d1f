// The output layer: every byte of the scenery file goes through here (the
// console lines go through console.cpp).
//
// The file is written front to back, with patches behind the write position.
// The newest bytes stay in a window in memory, so that records, and patches
// that land in the window, cost no system call. When the window fills, its
// older part is written out and its last WindowKeep bytes stay, so that jump
// distances, which reach back less than 64 KiB, are still patched in memory.
// Patches further back (range pointers, counts of long lists, section slots)
// go to small chunks of the file read back into memory and written out once
// at the end, or when too many are held.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "safe_files.h"
#include "vistac.h"

namespace {

// Where bytes appended at the end of the output go straight into memory: the
// free room of the window, or no room at all while the current position is
// anywhere else. Only OfferRoom and the writers move `next`; only OfferRoom
// moves `end`.
struct AppendRoom {
    uint8_t* next;
    uint8_t* end;
    int64_t endPosition;                // the file position of `end`; -1: no room
};
uint8_t NoRoom[1];                      // next == end: every byte takes the slow way
AppendRoom Appending = {NoRoom, NoRoom, -1};

constexpr size_t WindowCapacity = size_t{1} << 20;
constexpr size_t WindowKeep = size_t{1} << 17;
constexpr size_t ChunkSize = 4096;
constexpr size_t MaxChunks = 64;

// A piece of the file behind the window, held for patching.
struct Chunk {
    int64_t start;
    size_t valid;                       // bytes read back from the file
    uint8_t bytes[ChunkSize];
};

std::FILE* Out = nullptr;
SafeFiles::PendingFile Pending;         // the scenery file on its way to the target
struct stat TargetInfo {};              // the target as it was before the run
bool TargetExisted = false;
bool KeepTarget = false;                // the target is an input: never replace it
std::unique_ptr<uint8_t[]> Window;      // file bytes from WindowStart on
size_t WindowUsed = 0;
int64_t WindowStart = 0;
int64_t Position = 0;                   // where the next byte goes
std::vector<Chunk> Chunks;
bool WriteFailed = false;
int WriteError = 0;                     // why the first failed write failed

// Writes bytes straight into the file at a position.
void WriteThrough(int64_t at, const uint8_t* data, size_t length) {
    if (length == 0) return;
    if (::fseeko(Out, static_cast<off_t>(at), SEEK_SET) != 0 ||
        std::fwrite(data, 1, length, Out) != length) {
        if (!WriteFailed) WriteError = errno;
        WriteFailed = true;
    }
}

// Reads bytes back from the file; what the file does not hold yet reads 0.
void ReadBack(int64_t at, uint8_t* data, size_t length) {
    size_t got = 0;
    if (::fseeko(Out, static_cast<off_t>(at), SEEK_SET) == 0) got = std::fread(data, 1, length, Out);
    std::memset(data + got, 0, length - got);
}

// Writes the held chunks back into the file and forgets them.
void WriteChunks() {
    for (const Chunk& chunk : Chunks) WriteThrough(chunk.start, chunk.bytes, chunk.valid);
    Chunks.clear();
}

// The chunk that holds `at` (behind the window), read back up to the window.
Chunk& ChunkAt(int64_t at) {
    int64_t start = at - at % static_cast<int64_t>(ChunkSize);
    auto found = std::find_if(Chunks.begin(), Chunks.end(), [&](const Chunk& c) { return c.start == start; });
    if (found == Chunks.end()) {
        if (Chunks.size() == MaxChunks) WriteChunks();
        Chunks.push_back(Chunk{start, 0, {}});
        found = Chunks.end() - 1;
    }
    auto reach = static_cast<size_t>(std::min<int64_t>(WindowStart - start, ChunkSize));
    if (found->valid < reach) {         // the window has moved on since
        ReadBack(start + static_cast<int64_t>(found->valid), found->bytes + found->valid, reach - found->valid);
        found->valid = reach;
    }
    return *found;
}

// Patches bytes that lie wholly behind the window.
void PatchBehind(const uint8_t* bytes, size_t length) {
    while (length > 0) {
        Chunk& chunk = ChunkAt(Position);
        auto offset = static_cast<size_t>(Position - chunk.start);
        size_t count = std::min(length, chunk.valid - offset);
        std::memcpy(chunk.bytes + offset, bytes, count);
        Position += static_cast<int64_t>(count);
        bytes += count;
        length -= count;
    }
}

// Writes the whole window out and starts an empty one at `at`.
void FlushWindow(int64_t at) {
    WriteThrough(WindowStart, Window.get(), WindowUsed);
    WindowUsed = 0;
    WindowStart = at;
}

// Takes back the bytes appended straight into the window.
void TakeAppended() {
    if (Appending.end == NoRoom) return;
    size_t used = static_cast<size_t>(Appending.next - Window.get());
    Position += static_cast<int64_t>(used - WindowUsed);
    WindowUsed = used;
}

// Opens the window's free room to appends when the position is its end.
void OfferRoom() {
    bool atEnd = Out && Position == WindowStart + static_cast<int64_t>(WindowUsed);
    Appending = atEnd ? AppendRoom{Window.get() + WindowUsed, Window.get() + WindowCapacity,
                                   WindowStart + static_cast<int64_t>(WindowCapacity)}
                      : AppendRoom{NoRoom, NoRoom, -1};
}

// Writes the window out but for its last WindowKeep bytes.
void SlideWindow() {
    if (WindowUsed <= WindowKeep) return FlushWindow(Position);
    size_t drop = WindowUsed - WindowKeep;
    WriteThrough(WindowStart, Window.get(), drop);
    std::memmove(Window.get(), Window.get() + drop, WindowKeep);
    WindowStart += static_cast<int64_t>(drop);
    WindowUsed = WindowKeep;
}

// An empty window at the start of the file just opened.
void StartWindow() {
    std::setvbuf(Out, nullptr, _IONBF, 0);  // the window is the buffer
    // Left unfilled: every byte is written before it is read, and zeroing
    // the window was a third of the instructions of a small run.
    if (!Window) Window = std::make_unique_for_overwrite<uint8_t[]>(WindowCapacity);
    WindowUsed = 0;
    WindowStart = 0;
    Position = 0;
    Chunks.clear();
    Chunks.reserve(MaxChunks);
    WriteFailed = false;
    KeepTarget = false;
    OfferRoom();
}

}  // namespace

// Opens an unnamed temporary file for a compile that keeps nothing.
bool OpenScratchOutput() {
    Pending = SafeFiles::PendingFile{};
    Pending.file = std::tmpfile();
    if (!Pending.file) return false;
    Pending.temporary.clear();
    Out = Pending.file;
    TargetExisted = false;
    StartWindow();
    return true;
}

// Creates the scenery file, as a temporary file beside the target; false
// when it cannot be created.
bool OpenOutput(const char* path) {
    if (!SafeFiles::Create(path, "wb+", Pending)) return false;  // read back too, for far patches
    Out = Pending.file;
    TargetExisted = ::stat(Pending.target.c_str(), &TargetInfo) == 0;
    StartWindow();
    return true;
}

// Writes what is left and puts the file in the target's place; false when
// any write failed, and then the target stays as it was.
bool CloseOutput() {
    if (!Out) return true;
    TakeAppended();
    Appending = {NoRoom, NoRoom, -1};
    FlushWindow(0);
    WriteChunks();
    Out = nullptr;
    if (WriteFailed || KeepTarget) {
        SafeFiles::Abandon(Pending);
        errno = WriteError;
        return !WriteFailed;
    }
    return SafeFiles::Commit(Pending);
}

// Drops the scenery file written so far; the target stays as it was.
void AbandonOutput() {
    if (!Out) return;
    Appending = {NoRoom, NoRoom, -1};
    Out = nullptr;
    SafeFiles::Abandon(Pending);
}

// An existing file is the target when it has the target's device and inode;
// a name that does not exist yet is, when it resolves to the target's path.
// Once it is, the run leaves the target as it was.
bool IsTargetFile(const char* name, const struct stat* info) {
    if (!Out) return false;
    bool same = false;
    if (info) {
        same = TargetExisted && SafeFiles::SameInode(*info, TargetInfo);
    } else {
        std::error_code mineError, targetError;
        auto mine = std::filesystem::weakly_canonical(name, mineError);
        auto target = std::filesystem::weakly_canonical(Pending.target, targetError);
        same = !mineError && !targetError && mine == target;
    }
    if (same) KeepTarget = true;
    return same;
}

namespace {

void SeekOutSlowly(int32_t position) {
    TakeAppended();
    Position = static_cast<uint32_t>(position);
    OfferRoom();
}

// Writes bytes at Position, in the window, behind it or past its end.
void WriteAt(const uint8_t* bytes, size_t length) {
    if (!Out) return;
    size_t offset;
    if (Position < WindowStart) {       // a patch far behind
        auto behind = static_cast<size_t>(std::min<int64_t>(WindowStart - Position, static_cast<int64_t>(length)));
        PatchBehind(bytes, behind);
        bytes += behind;
        length -= behind;
        if (length == 0) return;
    }
    offset = static_cast<size_t>(Position - WindowStart);
    if (offset > WindowUsed) {          // a gap: start afresh there
        FlushWindow(Position);
        offset = 0;
    }
    if (offset + length > WindowCapacity) {
        if (offset == WindowUsed && length <= WindowCapacity - WindowKeep) {
            SlideWindow();
        } else {
            FlushWindow(Position);
            if (length > WindowCapacity) {  // too big to hold: straight out
                WriteChunks();
                WriteThrough(Position, bytes, length);
                Position += static_cast<int64_t>(length);
                WindowStart = Position;
                return;
            }
        }
        offset = static_cast<size_t>(Position - WindowStart);
    }
    std::memcpy(Window.get() + offset, bytes, length);
    WindowUsed = std::max(WindowUsed, offset + length);
    Position += static_cast<int64_t>(length);
}

// The bytes that cannot be appended straight into the window's free room.
void PutBytesSlowly(const void* data, size_t length) {
    TakeAppended();
    WriteAt(static_cast<const uint8_t*>(data), length);
    OfferRoom();
}

}  // namespace

// Moving to where the appends already are changes nothing: the common case
// of a record written right behind the one before.
void SeekOut(int32_t position) {
    if (Appending.endPosition - (Appending.end - Appending.next) == static_cast<uint32_t>(position)) return;
    SeekOutSlowly(position);
}

// Bytes that fit the window's free room are copied straight in: most
// records cost no more than the copy.
void PutBytes(const void* data, size_t length) {
    if (length <= static_cast<size_t>(Appending.end - Appending.next)) {
        __builtin_memcpy(Appending.next, data, length);
        Appending.next += length;
        return;
    }
    PutBytesSlowly(data, length);
}

namespace {

// The same for a few bytes of fixed number, which the compiler copies
// without a call: the field writers below are small enough to be inlined
// into every handler.
template <size_t N>
void PutFixed(const uint8_t (&bytes)[N]) {
    if (N <= static_cast<size_t>(Appending.end - Appending.next)) {
        __builtin_memcpy(Appending.next, bytes, N);
        Appending.next += N;
        return;
    }
    PutBytesSlowly(bytes, N);
}

}  // namespace

void PutByte(uint8_t value) {
    const uint8_t bytes[1] = {value};
    PutFixed(bytes);
}

void PutWord(uint16_t value) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    PutFixed(bytes);
}

int PutLong(int32_t value) {
    auto v = static_cast<uint32_t>(value);
    const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 24)};
    PutFixed(bytes);
    return 4;
}

void PutTriple(int16_t first, int16_t second, int16_t third) {
    auto a = static_cast<uint16_t>(first), b = static_cast<uint16_t>(second), c = static_cast<uint16_t>(third);
    const uint8_t bytes[6] = {static_cast<uint8_t>(a), static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(b),
                              static_cast<uint8_t>(b >> 8), static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)};
    PutFixed(bytes);
}

void PutZeros(size_t count) {
    static const uint8_t zeros[16] = {};
    for (; count > sizeof zeros; count -= sizeof zeros) PutBytes(zeros, sizeof zeros);
    PutBytes(zeros, count);
}

void ZeroIfRejected(int written, size_t width) {
    if (written == -1) PutZeros(width);
}

void PatchWord(int32_t position, uint16_t value) {
    SeekOut(position);
    PutWord(value);
}

void PatchLong(int32_t position, int32_t value) {
    SeekOut(position);
    PutLong(value);
}
