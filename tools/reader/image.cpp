// The scenery file with bounded reads. A file on disk is read in windows of
// WindowStep bytes and MaxView more, so that the bytes that Bytes(at) hands
// out always lie in one window; a few windows are kept, the one used least
// recently giving way, so that walks that read two places of the file in
// turn (a record and the end of its object) do not read them again each time.
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "scenery_reader.h"

namespace reader {

namespace {

constexpr Offset WindowStep = Offset{1} << 20;

// Zeros handed out for bytes asked for past the end of the file.
const std::array<uint8_t, Image::MaxView> PastTheEnd{};

}  // namespace

// The whole file in memory: one window that holds all of it.
Image::Image(std::vector<uint8_t> bytes) : whole_(std::move(bytes)), size_(whole_.size()) {
    data_ = whole_.data();
    held_ = size_;
}

// A file on disk: no window read yet.
Image::Image(int fd, Offset size) : fd_(fd), size_(size) {}

// A byte outside the window that the last read used.
uint8_t Image::Fetch(Offset at) const { return at < size_ ? *View(at) : 0; }

// Two bytes not both in the window that the last read used.
uint16_t Image::Fetch16(Offset at) const { return static_cast<uint16_t>(U8(at) | (U8(at + 1) << 8)); }

// Makes the window holding [at, at + MaxView) the current one.
const uint8_t* Image::View(Offset at) const {
    if (at >= size_ || fd_ < 0) return PastTheEnd.data();
    const Window& window = Load(at - at % WindowStep);
    data_ = window.bytes.get();
    base_ = window.base;
    held_ = window.held;
    return data_ + (at - base_);
}

// The window that begins at `base`, read now unless it is kept.
const Image::Window& Image::Load(Offset base) const {
    Window* chosen = &windows_[0];
    for (Window& window : windows_) {
        if (window.held > 0 && window.base == base) {
            window.used = ++clock_;
            return window;
        }
        if (window.used < chosen->used) chosen = &window;
    }
    Offset length = std::min(size_ - base, WindowStep + MaxView);
    if (!chosen->bytes) chosen->bytes.reset(new uint8_t[WindowStep + MaxView]);  // left unfilled: read next
    chosen->held = 0;
    for (Offset got = 0; got < length;) {
        ssize_t n = ::pread(fd_, chosen->bytes.get() + got, static_cast<size_t>(length - got),
                            static_cast<off_t>(base + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw ReadError{};      // a read error, or the file has shrunk
        got += static_cast<Offset>(n);
    }
    chosen->base = base;
    chosen->held = length;
    chosen->used = ++clock_;
    return *chosen;
}

}  // namespace reader
