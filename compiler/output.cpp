// The output layer: every byte of the scenery file and every console line
// goes through here.
//
// The file is written front to back, with small patches behind the write
// position. The newest bytes are kept in a window in memory, so that records
// and the patches that land in the window cost no system call; the window is
// written out when it fills, and a patch behind it goes straight to the file.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vistac.h"

std::string* ConsoleSink = nullptr;     // set while the console is captured

namespace {

constexpr size_t WindowCapacity = size_t{1} << 20;

std::FILE* Out = nullptr;
std::vector<uint8_t> Window;            // file bytes from WindowStart on
int64_t WindowStart = 0;
int64_t Position = 0;                   // where the next byte goes
bool WriteFailed = false;

// Writes bytes straight into the file at a position.
void WriteThrough(int64_t at, const uint8_t* data, size_t length) {
    if (std::fseek(Out, static_cast<long>(at), SEEK_SET) != 0 ||
        std::fwrite(data, 1, length, Out) != length)
        WriteFailed = true;
}

// Writes the window to the file and starts an empty one at `at`.
void FlushWindow(int64_t at) {
    if (!Window.empty()) WriteThrough(WindowStart, Window.data(), Window.size());
    Window.clear();
    WindowStart = at;
}

// Formats a console line and sends it to the console or the capture.
void SayList(const char* format, va_list args) {
    char text[4 * LineSize];
    int length = std::vsnprintf(text, sizeof text, format, args);
    if (length < 0) return;
    size_t size = std::min(static_cast<size_t>(length), sizeof text - 1);
    if (ConsoleSink)
        ConsoleSink->append(text, size);
    else
        std::fwrite(text, 1, size, stdout);
}

// Prints "\rError at Line <LineNum> : <text>\r\n".
void ErrorList(const char* format, va_list args) {
    char text[3 * LineSize];
    std::vsnprintf(text, sizeof text, format, args);
    Say("\rError at Line %ld : %s\r\n", static_cast<long>(LineNum), text);
}

}  // namespace

void Say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    SayList(format, args);
    va_end(args);
}

void LineError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    ErrorList(format, args);
    va_end(args);
}

void FatalError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    ErrorList(format, args);
    va_end(args);
    Fail = 1;
}

// Creates the scenery file; false when it cannot be created.
bool OpenOutput(const char* path) {
    Out = std::fopen(path, "wb");
    if (!Out) return false;
    std::setvbuf(Out, nullptr, _IONBF, 0);  // the window is the buffer
    Window.clear();
    Window.reserve(WindowCapacity);
    WindowStart = 0;
    Position = 0;
    WriteFailed = false;
    return true;
}

// Writes what is left and closes the file; false when any write failed.
bool CloseOutput() {
    if (!Out) return true;
    FlushWindow(0);
    if (std::fclose(Out) != 0) WriteFailed = true;
    Out = nullptr;
    std::vector<uint8_t>().swap(Window);
    return !WriteFailed;
}

void SeekOut(int32_t position) { Position = static_cast<uint32_t>(position); }

void PutBytes(const void* data, size_t length) {
    if (!Out) return;
    auto bytes = static_cast<const uint8_t*>(data);
    if (Position < WindowStart) {       // a patch behind the window
        size_t before = static_cast<size_t>(
            std::min<int64_t>(WindowStart - Position, static_cast<int64_t>(length)));
        WriteThrough(Position, bytes, before);
        Position += before;
        bytes += before;
        length -= before;
        if (length == 0) return;
    }
    int64_t windowEnd = WindowStart + static_cast<int64_t>(Window.size());
    if (Position > windowEnd ||
        Position + static_cast<int64_t>(length) - WindowStart >
            static_cast<int64_t>(WindowCapacity))
        FlushWindow(Position);
    size_t offset = static_cast<size_t>(Position - WindowStart);
    if (offset + length > Window.size()) Window.resize(offset + length);
    std::memcpy(Window.data() + offset, bytes, length);
    Position += static_cast<int64_t>(length);
}

void PutByte(uint8_t value) { PutBytes(&value, 1); }

void PutZeros(size_t count) {
    static const uint8_t zeros[16] = {};
    for (; count > sizeof zeros; count -= sizeof zeros) PutBytes(zeros, sizeof zeros);
    PutBytes(zeros, count);
}

void ZeroIfRejected(int written, size_t width) {
    if (written == -1) PutZeros(width);
}

void PutWord(uint16_t value) {
    uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    PutBytes(bytes, 2);
}

int PutLong(int32_t value) {
    auto v = static_cast<uint32_t>(value);
    uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                        static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    PutBytes(bytes, 4);
    return 4;
}

void PutTriple(int16_t first, int16_t second, int16_t third) {
    PutWord(static_cast<uint16_t>(first));
    PutWord(static_cast<uint16_t>(second));
    PutWord(static_cast<uint16_t>(third));
}

void PatchWord(int32_t position, uint16_t value) {
    SeekOut(position);
    PutWord(value);
}

void PatchLong(int32_t position, int32_t value) {
    SeekOut(position);
    PutLong(value);
}
