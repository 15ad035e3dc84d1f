// vistac-lsp: the language server for VISTAC sources, over standard input
// and output. It reads what comes, answers in order, and compiles a changed
// document once the editor has been quiet for a moment (at most 20 ms after
// the first change); it ends at the protocol's exit, or when the client's
// end of the input closes.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "protocol.h"
#include "server.h"

namespace {

const char HelpText[] =
    "Usage: vistac-lsp\n"
    "\n"
    "The language server for VISTAC scenery sources: JSON-RPC messages with a\n"
    "Content-Length header on standard input and output (protocol 3.17), for\n"
    "an editor to start. Diagnostics are the compiler's own (as vistac -W),\n"
    "with hover, definitions, references and renaming of jump tags, the\n"
    "outline, completion and formatting.\n"
    "\n"
    "Options:\n"
    "  -h, --help      show this text\n"
    "      --version   show the version\n"
    "      --stdio     the default: standard input and output\n";

bool OutputLost = false;

// Writes all of `text` to standard output; a client that has gone away
// ends the server.
void WriteAll(const std::string& text) {
    for (size_t done = 0; done < text.size() && !OutputLost;) {
        auto wrote = ::write(STDOUT_FILENO, text.data() + done, static_cast<unsigned>(text.size() - done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) OutputLost = true;
        else done += static_cast<size_t>(wrote);
    }
}

// Milliseconds until `due`, 0 when it has passed, -1 for no time.
int WaitFor(const std::optional<lsp::Clock::time_point>& due) {
    if (!due) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*due - lsp::Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left) + 1;
}

enum class Input { Block, Quiet, Ended };

#ifdef _WIN32
// Windows cannot wait for a pipe with a time limit: a thread reads standard
// input and hands its blocks over.
class InputPump {
public:
    InputPump() {
        std::thread([this] {
            static char block[1 << 16];
            for (;;) {
                int got = ::_read(STDIN_FILENO, block, sizeof block);
                std::lock_guard<std::mutex> hold(lock_);
                if (got <= 0) ended_ = true;
                else blocks_.emplace_back(block, static_cast<size_t>(got));
                arrived_.notify_one();
                if (got <= 0) return;
            }
        }).detach();
    }
    // The next block of input, waiting at most `ms` milliseconds (-1: as long as it takes).
    Input Next(int ms, std::string& block) {
        std::unique_lock<std::mutex> hold(lock_);
        auto ready = [this] { return !blocks_.empty() || ended_; };
        if (ms < 0) arrived_.wait(hold, ready);
        else if (!arrived_.wait_for(hold, std::chrono::milliseconds(ms), ready)) return Input::Quiet;
        if (blocks_.empty()) return Input::Ended;
        block = std::move(blocks_.front());
        blocks_.pop_front();
        return Input::Block;
    }

private:
    std::mutex lock_;
    std::condition_variable arrived_;
    std::deque<std::string> blocks_;
    bool ended_ = false;
};
#else
// Reads standard input as it comes, waiting at most a time for it.
class InputPump {
public:
    // The next block of input, waiting at most `ms` milliseconds (-1: as long as it takes).
    Input Next(int ms, std::string& block) {
        for (;;) {
            pollfd input{STDIN_FILENO, POLLIN, 0};
            int ready = ::poll(&input, 1, ms);
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) return Input::Quiet;
            ssize_t got = ::read(STDIN_FILENO, buffer_, sizeof buffer_);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got <= 0) return Input::Ended;   // the client is gone
            block.assign(buffer_, static_cast<size_t>(got));
            return Input::Block;
        }
    }

private:
    char buffer_[1 << 16];
};
#endif

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help")) {
            std::fputs(HelpText, stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--version")) {
            std::printf("vistac-lsp %s\n", VISTAC_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--stdio") != 0) {
            std::fprintf(stderr, "vistac-lsp: unknown option %s\nUsage: vistac-lsp\nvistac-lsp: Try 'vistac-lsp --help' for more.\n", argv[i]);
            return 1;
        }
    }
#ifdef _WIN32
    // The frames are bytes: no CR may be added or taken away on the way.
    ::_setmode(STDIN_FILENO, _O_BINARY);
    ::_setmode(STDOUT_FILENO, _O_BINARY);
#else
    std::signal(SIGPIPE, SIG_IGN);      // a closed output is seen as a failed write
#endif
    lsp::MessageReader reader;
    lsp::Server server([](const std::string& body) { WriteAll(lsp::Frame(body)); });
    static InputPump input;
    std::string block;
    while (!server.Exited() && !OutputLost) {
        Input got = input.Next(WaitFor(server.Due()), block);
        if (got == Input::Quiet) {
            server.PublishDue();
            continue;
        }
        if (got == Input::Ended) break;
        reader.Feed(block);
        std::string body;
        for (lsp::MessageReader::Got what; (what = reader.Next(body)) != lsp::MessageReader::Got::Nothing;) {
            if (what == lsp::MessageReader::Got::Message) server.Receive(body);
            else if (what == lsp::MessageReader::Got::BadHeader) server.ReceiveBroken("a message header without a usable Content-Length");
            else server.ReceiveBroken("a message too large to read");
            if (server.Exited()) break;
        }
        if (auto due = server.Due(); due && *due <= lsp::Clock::now()) server.PublishDue();
    }
    return server.Exited() ? server.ExitStatus() : 1;
}
