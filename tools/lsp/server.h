// The language server: the protocol's requests and notifications on the
// open documents, with the compiler itself for the diagnostics.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "document.h"

namespace lsp {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// A document past this many bytes is not compiled; a diagnostic says so.
constexpr size_t MaxDocument = size_t{64} << 20;
// The longest a change waits for its diagnostics.
constexpr std::chrono::milliseconds Debounce{20};

// The client's settings (vistac.includePath, vistac.warnings).
struct Settings {
    std::vector<std::string> includePath;
    bool warnings = true;
};

class Server {
public:
    // `send` writes one message body to the client.
    explicit Server(std::function<void(const std::string&)> send);

    // Handles one message body as read from the client.
    void Receive(const std::string& body);
    // Reports a message the reader had to drop.
    void ReceiveBroken(const char* why);
    // When the next debounced diagnostics are due, if any are waiting.
    std::optional<Clock::time_point> Due() const;
    // Publishes the diagnostics whose time has come (all of them with `all`).
    void PublishDue(bool all = false);

    bool Exited() const { return exited_; }
    int ExitStatus() const { return shutdown_ ? 0 : 1; }

private:
    struct Open {
        std::unique_ptr<Document> document;
        std::string path;               // the file it stands for; "" for none
        mutable std::optional<Outline> outline;   // of the text after `outlineEdits` changes
        mutable long outlineEdits = -1;
        long edits = 0;                 // changes so far, for the cached outline
        std::optional<Clock::time_point> due;   // debounced diagnostics waiting
        std::optional<Clock::time_point> firstChange;
    };

    // One request, answered with its result or an error; one notification.
    void Request(const json& id, const std::string& method, const json& params);
    void Notification(const std::string& method, const json& params);
    // The three kinds of message the server sends.
    void Reply(const json& id, json result);
    void Fail(const json& id, int code, const std::string& message);
    void Notify(const std::string& method, json params);

    json Initialize(const json& params);            // the capabilities
    void Configure(const json& settings);           // takes the client's settings
    void DidOpen(const json& params);               // keeps the text, diagnostics at once
    void DidChange(const json& params);             // applies the edits, diagnostics debounced
    void DidClose(const json& params);              // forgets it, clears its diagnostics
    void Publish(const std::string& uri, Open& open);   // compiles and sends the diagnostics

    // The answers of the requests on an open document.
    json Hover(const Open& open, Position at) const;
    json Definition(const Open& open, Position at) const;
    json References(const Open& open, Position at, bool declaration) const;
    json PrepareRename(const Open& open, Position at) const;
    json Rename(const Open& open, Position at, const std::string& name) const;
    json Symbols(const Open& open) const;
    json Completion(const Open& open, Position at) const;
    json Formatting(const Open& open) const;

    const Outline& OutlineOf(const Open& open) const;   // walked once per text
    // Byte offsets, or the compiler's line n (from 1), as an editor's range.
    json RangeOf(const Document& document, size_t from, size_t to) const;
    json LineRange(const Document& document, int line) const;
    // The open document a request names; an error answer when it is not open.
    const Open& Find(const json& params) const;

    std::function<void(const std::string&)> send_;
    std::map<std::string, Open> documents_;
    Settings settings_;
    std::string startFolder_;           // where relative include folders are read from
    bool initialized_ = false;
    bool shutdown_ = false;
    bool exited_ = false;
};

}  // namespace lsp
