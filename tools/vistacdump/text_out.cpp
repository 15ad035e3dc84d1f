// Text on its way out, in pieces: the listing or the source goes to its
// file as it is written, so that no more of it is held than one piece.
#include "writers.h"

namespace dump {

// Text with the escapes of QuotedText, without the quotes.
void TextOut::PutQuoted(std::string_view text) {
    std::string quoted;
    AppendQuoted(quoted, text);
    Put(quoted);
}

// Hands the text gathered so far on, and starts anew.
void TextOut::Drain() {
    if (capture_) {
        capture_->append(buffer_.data(), used_);
    } else if (file_ && !fileFailed_) {
        fileFailed_ = std::fwrite(buffer_.data(), 1, used_, file_) != used_;
    }
    if (copy_ && !copyFailed_) copyFailed_ = std::fwrite(buffer_.data(), 1, used_, copy_) != used_;
    used_ = 0;
}

// Hands on the rest and flushes the files.
bool TextOut::Finish() {
    Drain();
    if (file_ && !capture_ && std::fflush(file_) != 0) fileFailed_ = true;
    if (copy_ && std::fflush(copy_) != 0) copyFailed_ = true;
    return !fileFailed_ && !copyFailed_;
}

}  // namespace dump
