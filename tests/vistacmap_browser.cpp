// Headless Chromium over --remote-debugging-pipe: the browser reads JSON
// commands on its descriptor 3 and writes replies and events on its
// descriptor 4, each message ended by a 0 byte.
#include "vistacmap_browser.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr int ReplyWaitMs = 60000;      // a page of some MB may take a while to lay out
constexpr int PollPauseMs = 100;

// The decoded bytes of a base64 text.
std::vector<uint8_t> Base64(const std::string& text) {
    std::vector<uint8_t> bytes;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        int digit = c >= 'A' && c <= 'Z' ? c - 'A'
                    : c >= 'a' && c <= 'z' ? c - 'a' + 26
                    : c >= '0' && c <= '9' ? c - '0' + 52
                    : c == '+' ? 62
                    : c == '/' ? 63
                               : -1;
        if (digit < 0) continue;
        value = value << 6 | static_cast<unsigned>(digit);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<uint8_t>(value >> bits));
        }
    }
    return bytes;
}

// Text as a JSON string, quoted.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// Writes all of `text`; false when the browser went away.
bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Moves a descriptor above the ones the child puts in place.
int Lifted(int fd) {
    int lifted = ::fcntl(fd, F_DUPFD, 10);
    ::close(fd);
    return lifted;
}

}  // namespace

std::string Browser::Find() {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    for (const char* name : {"chromium", "chromium-browser"}) {
        size_t from = 0;
        while (from <= folders.size()) {
            size_t colon = folders.find(':', from);
            std::string folder = folders.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
            std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
            if (colon == std::string::npos) break;
            from = colon + 1;
        }
    }
    return "";
}

// Keeps the first reason, with the end of what the browser itself said;
// always false.
bool Browser::Fail(const std::string& why) {
    if (!error_.empty()) return false;
    error_ = why;
    std::string said;
    if (!log_.empty()) {
        std::ifstream log(log_, std::ios::binary);
        said.assign(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
    }
    if (said.size() > 3000) said = "..." + said.substr(said.size() - 3000);
    if (!said.empty()) error_ += "\nthe browser said:\n" + said;
    return false;
}

// Starts the browser as the project runs it: headless, a fresh profile, no
// network of its own, and no sandbox when it runs as root.
bool Browser::Start(const std::string& program, const std::string& profile) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return Fail("no pipes");
    in[0] = Lifted(in[0]);
    out[1] = Lifted(out[1]);
    std::vector<std::string> args = {program,
                                     "--headless",
                                     "--disable-gpu",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--hide-scrollbars",
                                     "--user-data-dir=" + profile,
                                     "--remote-debugging-pipe"};
    if (::geteuid() == 0) args.push_back("--no-sandbox");
    args.push_back("about:blank");
    log_ = profile + ".log";
    pid_ = ::fork();
    if (pid_ < 0) return Fail("no fork");
    if (pid_ == 0) {
        ::dup2(in[0], 3);
        ::dup2(out[1], 4);
        int null = ::open("/dev/null", O_RDWR);
        int log = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(null, 0);
        ::dup2(log >= 0 ? log : null, 1);
        ::dup2(log >= 0 ? log : null, 2);
        for (int fd = 5; fd < 64; ++fd) ::close(fd);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    toBrowser_ = in[1];
    fromBrowser_ = out[0];
    ::fcntl(toBrowser_, F_SETFD, FD_CLOEXEC);
    ::fcntl(fromBrowser_, F_SETFD, FD_CLOEXEC);
    return true;
}

// Closes the browser, or ends it when it does not close.
Browser::~Browser() {
    if (pid_ <= 0) return;
    std::string ignored;
    if (toBrowser_ >= 0) Call("Browser.close", "{}", ignored, false);
    if (toBrowser_ >= 0) ::close(toBrowser_);
    if (fromBrowser_ >= 0) ::close(fromBrowser_);
    for (int i = 0; i < 100; ++i) {             // a few seconds to shut down, then it is ended
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        ::usleep(50000);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

// Sends one command and waits for its reply.
bool Browser::Call(const std::string& method, const std::string& params, std::string& reply, bool inSession) {
    int id = nextId_++;
    std::string message = "{\"id\":" + std::to_string(id) + ",\"method\":" + Quoted(method) + ",\"params\":" + params;
    if (inSession && !session_.empty()) message += ",\"sessionId\":" + Quoted(session_);
    message += "}";
    message += '\0';
    if (!WriteAll(toBrowser_, message)) return Fail("the browser went away before " + method);
    if (!Receive(id, reply)) return Fail("no reply to " + method);
    if (reply.find("\"error\":") != std::string::npos && reply.find("\"result\":") == std::string::npos)
        return Fail(method + " failed: " + reply.substr(0, 300));
    return true;
}

// Reads messages until the reply with `id`; events in between are dropped.
bool Browser::Receive(int id, std::string& reply) {
    std::string head = "{\"id\":" + std::to_string(id) + ",";
    while (true) {
        size_t end;
        while ((end = pending_.find('\0')) != std::string::npos) {
            std::string message = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (message.rfind(head, 0) == 0) {
                reply = message;
                return true;
            }
        }
        pollfd wait{fromBrowser_, POLLIN, 0};
        if (::poll(&wait, 1, ReplyWaitMs) <= 0) return false;
        char chunk[1 << 16];
        ssize_t n = ::read(fromBrowser_, chunk, sizeof chunk);
        if (n <= 0) return false;
        pending_.append(chunk, static_cast<size_t>(n));
    }
}

// A page of its own, its viewport set, then the URL.
bool Browser::Open(const std::string& url, int width, int height) {
    std::string reply;
    if (!Call("Target.createTarget", "{\"url\":\"about:blank\"}", reply, false)) return false;
    std::string target = JsonString(reply, "targetId");
    if (!Call("Target.attachToTarget", "{\"targetId\":" + Quoted(target) + ",\"flatten\":true}", reply, false))
        return false;
    session_ = JsonString(reply, "sessionId");
    if (session_.empty()) return Fail("no session");
    std::string metrics = "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) +
                          ",\"deviceScaleFactor\":1,\"mobile\":false}";
    return Call("Emulation.setDeviceMetricsOverride", metrics, reply) &&
           Call("Page.navigate", "{\"url\":" + Quoted(url) + "}", reply);
}

bool Browser::Evaluate(const std::string& expression, std::string& value) {
    std::string reply;
    if (!Call("Runtime.evaluate", "{\"expression\":" + Quoted(expression) + ",\"returnByValue\":true}", reply))
        return false;
    value = JsonString(reply, "value");
    return true;
}

bool Browser::WaitFor(const std::string& expression, int tries) {
    std::string value;
    for (int i = 0; i < tries; ++i) {
        if (!Evaluate("String(" + expression + ")", value)) return false;
        if (value == "1") return true;
        ::usleep(PollPauseMs * 1000);
    }
    return Fail("the page never gave 1 for " + expression);
}

bool Browser::Click(double x, double y) {
    std::string reply, at = ",\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y);
    return Call("Input.dispatchMouseEvent", "{\"type\":\"mouseMoved\"" + at + "}", reply) &&
           Call("Input.dispatchMouseEvent",
                "{\"type\":\"mousePressed\",\"button\":\"left\",\"clickCount\":1" + at + "}", reply) &&
           Call("Input.dispatchMouseEvent",
                "{\"type\":\"mouseReleased\",\"button\":\"left\",\"clickCount\":1" + at + "}", reply);
}

bool Browser::Screenshot(std::vector<uint8_t>& png) {
    std::string reply;
    if (!Call("Page.captureScreenshot", "{\"format\":\"png\"}", reply)) return false;
    png = Base64(JsonString(reply, "data"));
    return !png.empty() || Fail("an empty screenshot");
}

std::string JsonString(const std::string& json, const std::string& key) {
    std::string lead = "\"" + key + "\":\"";
    size_t at = json.find(lead);
    if (at == std::string::npos) return "";
    std::string value;
    for (size_t i = at + lead.size(); i < json.size() && json[i] != '"'; ++i) {
        if (json[i] != '\\' || i + 1 >= json.size()) {
            value += json[i];
            continue;
        }
        char c = json[++i];
        if (c == 'n') value += '\n';
        else if (c == 't') value += '\t';
        else if (c == 'u' && i + 4 < json.size()) {
            value += static_cast<char>(std::stoi(json.substr(i + 1, 4), nullptr, 16) & 0x7F);
            i += 4;
        } else value += c;
    }
    return value;
}

bool DecodePng(const std::vector<uint8_t>& png, const std::string& scratch, int& width, int& height,
               std::vector<uint8_t>& rgb) {
    if (png.size() < 24) return false;
    auto big = [&](size_t at) { return png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]; };
    width = big(16);
    height = big(20);
    std::string picture = scratch + ".png", raw = scratch + ".rgb";
    std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                   static_cast<std::streamsize>(png.size()));
    std::string command = "convert '" + picture + "' -alpha off -depth 8 'rgb:" + raw + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return false;
    std::ifstream in(raw, std::ios::binary);
    rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return rgb.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
}
