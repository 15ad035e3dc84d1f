// The language server's costs, for bench/run: starts vistac-lsp on pipes,
// opens a source and measures, in milliseconds, a full change of it until
// its diagnostics arrive, a hover and a completion (medians of `runs`);
// then opens nine more copies and reads the server's memory. Prints one
// line: diagnostics, hover and completion milliseconds, resident and peak
// MB with ten documents open.
//
//   vistac_lspbench <vistac-lsp> <source> [runs]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol.h"

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// The benchmark's own ends of the two pipes. Both stay at -1 until main has forked the server, so
// Send and Await may only run after that.
int ToServer = -1, FromServer = -1;
// Shared by successive Await calls, because one read may bring the end of one message together
// with the start of the next.
lsp::MessageReader Reader;

void Send(const json& message) {
    std::string framed = lsp::Frame(message.dump());
    // A pipe may take fewer bytes than it is offered, so the loop goes on from the first unwritten
    // byte until the whole frame is out.
    for (size_t done = 0; done < framed.size();) {
        ssize_t wrote = ::write(ToServer, framed.data() + done, framed.size() - done);
        if (wrote <= 0) std::exit(1);
        done += static_cast<size_t>(wrote);
    }
}

// Reads messages until one for which `wanted` holds.
json Await(bool (*wanted)(const json&, int), int key) {
    static char block[1 << 16];
    std::string body;
    for (;;) {
        // Messages already buffered are used up before the next read, which could otherwise block
        // while the wanted one is waiting here. Those that do not match are dropped, so each Send
        // is followed by its own Await before another answer is needed.
        while (Reader.Next(body) == lsp::MessageReader::Got::Message) {
            json message = json::parse(body);
            if (wanted(message, key)) return message;
        }
        ssize_t got = ::read(FromServer, block, sizeof block);
        // Zero means that the server has closed its output; no answer can come any more, so the
        // run ends without printing figures.
        if (got <= 0) std::exit(1);
        Reader.Feed(std::string_view(block, static_cast<size_t>(got)));
    }
}

// Request ids start at 1, so a notification, which has no id and reads as -1, never matches.
bool IsReply(const json& message, int id) { return message.value("id", -1) == id; }
// The uri is not compared, only the version; documents are therefore opened one at a time, each
// awaited before the next.
bool IsDiagnostics(const json& message, int version) {
    return message.value("method", "") == "textDocument/publishDiagnostics" && message["params"].value("version", -1) == version;
}

double Milliseconds(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// Needs at least one value. An even count gives the upper of the two middle ones: of four, index
// 2, the third smallest.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The server's resident and peak memory in MB, from /proc.
std::pair<double, double> Memory(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    double rss = 0, peak = 0;
    for (std::string line; std::getline(status, line);) {
        // Both labels are six characters long, and stod skips the blanks and stops before the
        // unit. The kernel counts in KiB, so 20480 becomes 20.
        if (line.starts_with("VmRSS:")) rss = std::stod(line.substr(6)) / 1024;
        if (line.starts_with("VmHWM:")) peak = std::stod(line.substr(6)) / 1024;
    }
    return {rss, peak};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: vistac_lspbench <vistac-lsp> <source> [runs]\n");
        return 1;
    }
    // At least one run, even when the argument is no number and atoi gives 0, since Median cannot
    // take an empty list.
    int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 21;
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    const std::string text = read.str();
    int toServer[2], fromServer[2];
    if (::pipe(toServer) != 0 || ::pipe(fromServer) != 0) return 1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(toServer[0], 0);
        ::dup2(fromServer[1], 1);
        ::close(toServer[1]);
        ::close(fromServer[0]);
        ::execl(argv[1], argv[1], static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(toServer[0]);
    ::close(fromServer[1]);
    ToServer = toServer[1];
    FromServer = fromServer[0];

    std::string folder = argv[2];
    folder = folder.substr(0, folder.rfind('/') + 1);
    auto uri = [&](int n) { return "file://" + folder + "bench-" + std::to_string(n) + ".vsc"; };
    int id = 0;
    Send({{"jsonrpc", "2.0"}, {"id", ++id}, {"method", "initialize"}, {"params", json::object()}});
    Await(IsReply, id);
    Send({{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"},
          {"params", {{"textDocument", {{"uri", uri(0)}, {"languageId", "vistac"}, {"version", 1}, {"text", text}}}}}});
    // Waiting here keeps the work of the first opening out of the first timed change.
    Await(IsDiagnostics, 1);

    // A full change, as an editor sends it, until its diagnostics are in.
    std::vector<double> diagnostics, hovers, completions;
    for (int run = 0; run < runs; ++run) {
        // Opening used version 1, so changes count from 2, and each wait can only end with the
        // diagnostics of its own change.
        int version = run + 2;
        Clock::time_point from = Clock::now();
        Send({{"jsonrpc", "2.0"}, {"method", "textDocument/didChange"},
              {"params", {{"textDocument", {{"uri", uri(0)}, {"version", version}}}, {"contentChanges", json::array({{{"text", text}}})}}}});
        Await(IsDiagnostics, version);
        diagnostics.push_back(Milliseconds(from));
    }
    // A keyword and the start of a line half way down.
    int middle = static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(text.size() / 2), '\n'));
    for (int run = 0; run < runs; ++run) {
        // The protocol counts lines from zero, so the number of line feeds before the middle is
        // itself the line's number.
        json position = {{"textDocument", {{"uri", uri(0)}}}, {"position", {{"line", middle}, {"character", 1}}}};
        Clock::time_point from = Clock::now();
        Send({{"jsonrpc", "2.0"}, {"id", ++id}, {"method", "textDocument/hover"}, {"params", position}});
        Await(IsReply, id);
        hovers.push_back(Milliseconds(from));
        position["position"]["character"] = 0;
        // The clock starts again, so that completion does not include the hover before it.
        from = Clock::now();
        Send({{"jsonrpc", "2.0"}, {"id", ++id}, {"method", "textDocument/completion"}, {"params", position}});
        Await(IsReply, id);
        completions.push_back(Milliseconds(from));
    }
    for (int n = 1; n < 10; ++n) {
        Send({{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"},
              {"params", {{"textDocument", {{"uri", uri(n)}, {"languageId", "vistac"}, {"version", 1}, {"text", text}}}}}});
        Await(IsDiagnostics, 1);
    }
    // Read while the server still runs with all its documents open, after the last diagnostics and
    // before shutdown.
    auto [rss, peak] = Memory(pid);
    Send({{"jsonrpc", "2.0"}, {"id", ++id}, {"method", "shutdown"}});
    Await(IsReply, id);
    Send({{"jsonrpc", "2.0"}, {"method", "exit"}});
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::printf("%.2f %.3f %.3f %.1f %.1f\n", Median(diagnostics), Median(hovers), Median(completions), rss, peak);
    return 0;
}
