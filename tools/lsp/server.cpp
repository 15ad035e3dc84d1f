// The requests and notifications of the language server. Every document
// is compiled in-process by the compiler's own code from the text the
// editor holds, with the document's folder as the current folder, so the
// diagnostics are what `vistac -W` prints for the saved file.
#include "server.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "reference.h"
#include "vistac.h"

namespace lsp {

namespace {

// The protocol's error codes.
constexpr int ParseError = -32700, InvalidRequest = -32600, MethodNotFound = -32601, InvalidParams = -32602,
              ServerNotInitialized = -32002, RequestFailed = -32803;
constexpr int ErrorSeverity = 1, WarningSeverity = 2;

// A request that cannot be answered with a result.
struct RequestError {
    // The handlers throw this, and Request turns it into an error reply with this code and
    // message.
    int code;
    std::string message;
};

// The path of a file: URI, percent escapes decoded; "" for another scheme.
std::string PathOfUri(const std::string& uri) {
    if (!uri.starts_with("file://")) return "";
    std::string path;
    for (size_t i = 7; i < uri.size(); ++i) {
        auto hex = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10); };
        if (uri[i] == '%' && i + 2 < uri.size() && std::isxdigit(static_cast<unsigned char>(uri[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(uri[i + 2]))) {
            path += static_cast<char>(hex(uri[i + 1]) * 16 + hex(uri[i + 2]));
            i += 2;
        } else {
            path += uri[i];
        }
    }
    size_t slash = path.find('/');                // file://host/path: the host goes
    return slash == std::string::npos ? "" : path.substr(slash);
}

// A file URI for a path, with the characters a URI may not hold escaped.
std::string UriOfPath(const std::string& path) {
    std::string uri = "file://";
    // The loop goes by unsigned bytes: a signed char would be no valid argument for isalnum above
    // 127 and would print more than two digits. '%' is escaped too, so PathOfUri gives the same
    // path back.
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::string_view("/-._~").find(static_cast<char>(c)) != std::string_view::npos) {
            uri += static_cast<char>(c);
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            uri += escape;
        }
    }
    return uri;
}

std::string FolderOf(const std::string& path) {
    // "/a/b.txt" gives "/a", "/b.txt" gives "/" and a bare "b.txt" gives ".", so the result can go
    // to chdir as it is.
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool IsFile(const std::string& path) {
    // stat follows symbolic links, so a link to a regular file counts; a folder does not.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The index of the word of `words` that holds `offset` (its end counts),
// or -1.
int WordAt(const std::vector<Word>& words, size_t offset) {
    // Counting the end lets a cursor just behind a word still find it. When two words touch the
    // offset, the first wins.
    for (size_t i = 0; i < words.size(); ++i)
        if (words[i].at <= offset && offset <= words[i].at + words[i].size) return static_cast<int>(i);
    return -1;
}

Position PositionOfJson(const json& params) {
    // A missing or mistyped member throws a json exception, which Request answers with
    // InvalidParams; the handlers need no checks of their own.
    const json& position = params.at("position");
    return {position.at("line").get<int>(), position.at("character").get<int>()};
}

// Why the compiler would not take `name` as a jump tag, or "" when it would.
std::string TagRefusal(const std::string& name) {
    if (name.empty() || name[0] != ':') return "Invalid jump tag " + name + " : missing ':'";
    if (name.size() == 1) return "':' alone opens a range object; a tag needs a name after it";
    // The size counts the colon, and the longest name taken is JumpTagSize - 1 bytes.
    if (name.size() >= static_cast<size_t>(JumpTagSize)) return "Invalid jump tag " + name + " : too long";
    for (char c : name)
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0') return "a jump tag is one word";
    return "";
}

}  // namespace

Server::Server(std::function<void(const std::string&)> send) : send_(std::move(send)) {
    char folder[4096];
    // The folder is taken once, at the start, because Publish changes the current folder while it
    // compiles. Relative include folders are resolved against this one; "." stands in when the
    // system gives none.
    startFolder_ = ::getcwd(folder, sizeof folder) ? folder : ".";
}

// ---- Messages in and out ---------------------------------------------------------

void Server::Receive(const std::string& body) {
    // Parsing runs with exceptions off, so bad input comes back as a discarded value instead of a
    // throw.
    json message = json::parse(body, nullptr, false);
    if (message.is_discarded()) return Fail(nullptr, ParseError, "the message is not JSON");
    if (!message.is_object() || !message.contains("method") || !message["method"].is_string()) {
        // An id without a method marks a response. It is dropped in silence, since an error sent
        // in return would answer an answer.
        if (message.is_object() && message.contains("id") && !message.contains("method")) return;   // a reply to us
        return Fail(message.is_object() && message.contains("id") ? message["id"] : json(nullptr), InvalidRequest,
                    "not a request or notification");
    }
    std::string method = message["method"];
    json params = message.value("params", json::object());
    // The id alone tells a request from a notification. One that is neither an integer nor a
    // string, null included, is refused, and the refusal carries a null id.
    if (message.contains("id")) {
        const json& id = message["id"];
        if (!id.is_number_integer() && !id.is_string()) return Fail(nullptr, InvalidRequest, "the id is no number or string");
        return Request(id, method, params);
    }
    Notification(method, params);
}

void Server::ReceiveBroken(const char* why) { Fail(nullptr, ParseError, why); }

void Server::Reply(const json& id, json result) {
    // The replace handler puts U+FFFD where a string is not valid UTF-8. With the default handler
    // dump would throw, and text from a document or a path can end up in here.
    send_(json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}.dump(-1, ' ', false, json::error_handler_t::replace));
}

void Server::Fail(const json& id, int code, const std::string& message) {
    send_(json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}}.dump(
        -1, ' ', false, json::error_handler_t::replace));
}

void Server::Notify(const std::string& method, json params) {
    send_(json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}}.dump(
        -1, ' ', false, json::error_handler_t::replace));
}

void Server::Request(const json& id, const std::string& method, const json& params) {
    // The order of these tests sets the states: initialize is taken once, nothing else is answered
    // before it, and after shutdown every request is refused.
    if (method == "initialize") {
        if (initialized_) return Fail(id, InvalidRequest, "initialize was sent already");
        initialized_ = true;
        return Reply(id, Initialize(params));
    }
    if (!initialized_) return Fail(id, ServerNotInitialized, "the server is not initialized");
    if (shutdown_) return Fail(id, InvalidRequest, "the server is shut down");
    try {
        if (method == "shutdown") {
            // Edits still waiting for their time are compiled now, so their diagnostics go out
            // before the reply to shutdown.
            PublishDue(true);
            shutdown_ = true;
            return Reply(id, nullptr);
        }
        if (!method.starts_with("textDocument/")) return Fail(id, MethodNotFound, "unknown method " + method);
        // "textDocument/" is 13 characters long.
        std::string what = method.substr(13);
        // The name is checked before Find, so an unknown method gets MethodNotFound even when its
        // parameters name no open document. It also lets the last return below stand for
        // "formatting" without a test; a name added here needs its own line before that return.
        static const char* const known[] = {"hover", "definition", "references", "prepareRename", "rename",
                                            "documentSymbol", "completion", "formatting"};
        if (std::find_if(std::begin(known), std::end(known), [&](const char* k) { return what == k; }) == std::end(known))
            return Fail(id, MethodNotFound, "unknown method " + method);
        // The reference points into documents_. The handlers that take it are const and do not
        // change the map, so it holds until the reply is sent.
        const Open& open = Find(params);
        if (what == "hover") return Reply(id, Hover(open, PositionOfJson(params)));
        if (what == "definition") return Reply(id, Definition(open, PositionOfJson(params)));
        if (what == "references")
            return Reply(id, References(open, PositionOfJson(params),
                                        params.value("context", json::object()).value("includeDeclaration", true)));
        if (what == "prepareRename") return Reply(id, PrepareRename(open, PositionOfJson(params)));
        if (what == "rename") return Reply(id, Rename(open, PositionOfJson(params), params.at("newName").get<std::string>()));
        if (what == "documentSymbol") return Reply(id, Symbols(open));
        if (what == "completion") return Reply(id, Completion(open, PositionOfJson(params)));
        return Reply(id, Formatting(open));
    } catch (const RequestError& error) {
        Fail(id, error.code, error.message);
    } catch (const json::exception& error) {
        Fail(id, InvalidParams, std::string("bad parameters: ") + error.what());
    }
}

void Server::Notification(const std::string& method, const json& params) {
    // exit is looked at before the state, so it works without initialize and after shutdown.
    if (method == "exit") {
        exited_ = true;
        return;
    }
    if (!initialized_ || shutdown_) return;       // notifications are dropped then
    try {
        if (method == "textDocument/didOpen") return DidOpen(params);
        if (method == "textDocument/didChange") return DidChange(params);
        if (method == "textDocument/didClose") return DidClose(params);
        if (method == "textDocument/didSave") {
            // A save compiles at once, whatever the due time, and Publish then clears that time. A
            // document that is not open is passed over.
            auto found = documents_.find(params.at("textDocument").at("uri").get<std::string>());
            if (found != documents_.end()) Publish(found->first, found->second);
            return;
        }
        if (method == "workspace/didChangeConfiguration") {
            Configure(params.value("settings", json::object()));
            // Both settings go into the compile options, so the diagnostics of each open document
            // may have changed.
            for (auto& [uri, open] : documents_) Publish(uri, open);
        }
    } catch (const json::exception&) {
        // a notification has no answer: a malformed one is dropped
    }
}

// ---- Lifetime and settings ---------------------------------------------------------

json Server::Initialize(const json& params) {
    // Options given here are in place before the first document is opened, so its first compile
    // uses them already.
    if (params.is_object() && params.contains("initializationOptions")) Configure(params["initializationOptions"]);
    // These promises must match the handlers: a change of 2 asks for edits by range, which
    // DidChange applies, and each provider needs its method in the list in Request.
    return {
        {"capabilities",
         {{"positionEncoding", "utf-16"},
          {"textDocumentSync", {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
          {"hoverProvider", true},
          {"definitionProvider", true},
          {"referencesProvider", true},
          {"renameProvider", {{"prepareProvider", true}}},
          {"documentSymbolProvider", true},
          {"completionProvider", {{"triggerCharacters", json::array({" "})}}},
          {"documentFormattingProvider", true}}},
        {"serverInfo", {{"name", "vistac-lsp"}, {"version", VISTAC_VERSION}}},
    };
}

// Takes {"vistac": {...}} or the settings themselves.
void Server::Configure(const json& given) {
    // What is missing or of the wrong type leaves the present setting alone. An includePath array
    // replaces the whole list, so an empty array clears it.
    if (!given.is_object()) return;
    const json& settings = given.contains("vistac") && given["vistac"].is_object() ? given["vistac"] : given;
    if (settings.contains("includePath") && settings["includePath"].is_array()) {
        settings_.includePath.clear();
        for (const json& folder : settings["includePath"])
            if (folder.is_string() && !folder.get<std::string>().empty()) {
                std::string path = folder.get<std::string>();
                // The path is made absolute here, since a relative one would be taken from the
                // document's folder once Publish has moved there.
                settings_.includePath.push_back(path[0] == '/' ? path : startFolder_ + "/" + path);
            }
    }
    if (settings.contains("warnings") && settings["warnings"].is_boolean()) settings_.warnings = settings["warnings"];
}

// ---- Documents ---------------------------------------------------------------------

const Server::Open& Server::Find(const json& params) const {
    std::string uri = params.at("textDocument").at("uri").get<std::string>();
    auto found = documents_.find(uri);
    if (found == documents_.end()) throw RequestError{InvalidParams, "the document is not open: " + uri};
    return found->second;
}

void Server::DidOpen(const json& params) {
    const json& item = params.at("textDocument");
    std::string uri = item.at("uri").get<std::string>();
    // The document is built before the map is touched: when a member is missing the throw leaves
    // documents_ as it was, without an entry that has no document.
    auto document = std::make_unique<Document>(uri, item.at("text").get<std::string>(), item.value("version", 0));
    Open& open = documents_[uri];
    open.document = std::move(document);
    open.path = PathOfUri(uri);
    // Opening a URI that is already open reuses its entry. The new count keeps OutlineOf from
    // handing out the outline of the text before.
    open.edits += 1;
    Publish(uri, open);
}

void Server::DidChange(const json& params) {
    std::string uri = params.at("textDocument").at("uri").get<std::string>();
    auto found = documents_.find(uri);
    if (found == documents_.end()) return;       // a change of a document not open
    Open& open = found->second;
    // A client that sends no version gets the next number after the present one.
    int version = params.at("textDocument").value("version", open.document->Version() + 1);
    // The changes go in one after the other, and each range is meant for the text as the changes
    // before it left it. A change without a range replaces the whole text.
    for (const json& change : params.at("contentChanges")) {
        std::string text = change.at("text").get<std::string>();
        if (!change.contains("range")) {
            open.document->Replace(std::move(text), version);
            continue;
        }
        const json& range = change["range"];
        Position from{range.at("start").at("line").get<int>(), range.at("start").at("character").get<int>()};
        Position to{range.at("end").at("line").get<int>(), range.at("end").at("character").get<int>()};
        open.document->Edit(from, to, text, version);
    }
    open.edits += 1;
    Clock::time_point now = Clock::now();
    if (!open.firstChange) open.firstChange = now;
    // Each change puts the compile off by half of Debounce, but not past one Debounce from the
    // first change, so steady typing still gets diagnostics. If Debounce were 300 ms, changes at
    // 0, 100 and 200 ms would set the time to 150, 250 and then 300.
    open.due = std::min(now + Debounce / 2, *open.firstChange + Debounce);
}

void Server::DidClose(const json& params) {
    std::string uri = params.at("textDocument").at("uri").get<std::string>();
    if (documents_.erase(uri) == 0) return;
    // The empty list takes the document's diagnostics off the editor's screen; without it they
    // would stay after the close.
    Notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", json::array()}});
}

std::optional<Clock::time_point> Server::Due() const {
    // The earliest time over the open documents, or none when no edit is waiting.
    std::optional<Clock::time_point> due;
    for (const auto& [uri, open] : documents_)
        if (open.due && (!due || *open.due < *due)) due = open.due;
    return due;
}

void Server::PublishDue(bool all) {
    // Publish clears the due time but adds and removes no document, so it may run inside this
    // loop.
    Clock::time_point now = Clock::now();
    for (auto& [uri, open] : documents_)
        if (open.due && (all || *open.due <= now)) Publish(uri, open);
}

// ---- Diagnostics -----------------------------------------------------------------------

json Server::RangeOf(const Document& document, size_t from, size_t to) const {
    // Offsets into the text become positions of the protocol; `to` is the offset just behind the
    // last character, as the protocol has it for the end of a range.
    Position start = document.PositionOf(from), end = document.PositionOf(to);
    return {{"start", {{"line", start.line}, {"character", start.character}}},
            {"end", {{"line", end.line}, {"character", end.character}}}};
}

// The compiler's line n as a range, its line end and what a carriage
// return hides left out.
json Server::LineRange(const Document& document, int line) const {
    // A number outside the document is moved to its first or last line, so Line and LineStart get
    // one that exists.
    line = std::clamp(line, 1, document.Lines());
    std::string_view text = document.Line(line);
    size_t cut = text.find('\r');
    size_t start = document.LineStart(line);
    return RangeOf(document, start, start + (cut == std::string_view::npos ? text.size() : cut));
}

namespace {

// The word of a line that a message names: the longest word of the line
// that the message holds as a word of its own; -1 for none.
int WordNamed(const Document& document, const std::vector<Word>& words, const std::string& message) {
    int best = -1;
    size_t bestSize = 0;
    // The longest word wins, and of equal ones the first. The message must have a space, a quote
    // or its own end on both sides: "12" is found in "bad value '12'" but not in "bad value 123".
    for (size_t i = 0; i < words.size(); ++i) {
        std::string_view word = document.WordText(words[i]);
        for (size_t at = message.find(word); at != std::string::npos; at = message.find(word, at + 1)) {
            auto edge = [](char c) { return c == ' ' || c == '"' || c == '\''; };
            bool before = at == 0 || edge(message[at - 1]);
            bool after = at + word.size() == message.size() || edge(message[at + word.size()]);
            if (before && after && word.size() > bestSize) {
                best = static_cast<int>(i);
                bestSize = word.size();
            }
        }
    }
    return best;
}

}  // namespace

void Server::Publish(const std::string& uri, Open& open) {
    // The times are cleared first, whichever caller came here, so PublishDue does not compile the
    // same edits a second time.
    open.due.reset();
    open.firstChange.reset();
    const Document& document = *open.document;
    json diagnostics = json::array();
    auto add = [&](json range, int severity, const std::string& code, const std::string& message) {
        json diagnostic = {{"range", std::move(range)}, {"severity", severity}, {"source", "vistac"}, {"message", message}};
        // The code is left out when empty, as it is for the size message below.
        if (!code.empty()) diagnostic["code"] = code;
        diagnostics.push_back(std::move(diagnostic));
    };
    if (document.Text().size() > MaxDocument) {
        add(LineRange(document, 1), ErrorSeverity, "",
            "The document is larger than 64 MB: it is not compiled (vistac-lsp compiles sources up to 64 MB)");
    } else {
        CompileOptions options;
        options.warnings = settings_.warnings;
        options.includeFolders = settings_.includePath;
        std::vector<ConsoleMessage> messages;
        // Linked files are read from the document's folder, where the
        // compiler's current folder would be.
        std::error_code failed;
        // The folder to return to is read first. When that fails the move is not made, as there
        // would be no way back; the compile then runs in the present folder.
        std::filesystem::path back = std::filesystem::current_path(failed);
        // The current folder belongs to the whole process, so this and the return after the
        // compile must stay a pair, and no other thread may rely on relative paths meanwhile. A
        // document without a file path is compiled without moving.
        bool moved = !open.path.empty() && !failed && ::chdir(FolderOf(open.path).c_str()) == 0;
        std::string name = open.path.empty() ? uri : open.path;
        CompileResult run = CompileMemory(name, document.Text(), options, &messages);
        if (moved) std::filesystem::current_path(back, failed);   // when it is gone, the next compile moves again anyway
        for (const ConsoleMessage& message : messages) {
            int severity = message.kind == 'W' ? WarningSeverity : ErrorSeverity;
            // A message with no line of the document still has to be shown somewhere: 0 and below
            // go to the first line, and a number past the end goes to the last.
            if (message.line <= 0 || message.line > document.Lines()) {
                add(LineRange(document, message.line <= 0 ? 1 : document.Lines()), severity, message.code, message.text);
                continue;
            }
            std::vector<Word> words = document.Words(message.line);
            // The mark covers just the word the message names, if there is one, and otherwise the
            // whole line.
            int named = WordNamed(document, words, message.text);
            add(named < 0 ? LineRange(document, message.line)
                          : RangeOf(document, words[static_cast<size_t>(named)].at,
                                    words[static_cast<size_t>(named)].at + words[static_cast<size_t>(named)].size),
                severity, message.code, message.text);
        }
        // This stop is known by the tail of the console text, not by an entry of `messages`, so
        // its diagnostic is built here. The text must match what the compiler prints, with the
        // carriage return in front.
        static const std::string EndInsideSection = "\rUnexpected EOF Stop";
        if (run.console.ends_with(EndInsideSection)) {
            int last = document.Lines();
            while (last > 1 && document.Words(last).empty()) --last;
            add(LineRange(document, last), ErrorSeverity, MessageCode('E', "Unexpected EOF Stop"),
                "Unexpected EOF Stop");
        }
    }
    // This is sent even with no diagnostics, as an empty list is what clears the earlier ones. The
    // version tells the editor which text they belong to.
    Notify("textDocument/publishDiagnostics",
           {{"uri", uri}, {"version", document.Version()}, {"diagnostics", std::move(diagnostics)}});
}

// ---- Reading the document ------------------------------------------------------------------

const Outline& Server::OutlineOf(const Open& open) const {
    // The outline is walked when first asked for and kept until the edit count moves on, so
    // several requests on one text share a walk. A reference or pointer into it must not be kept
    // past the next edit.
    if (!open.outline || open.outlineEdits != open.edits) {
        open.outline = open.document->Walk();
        open.outlineEdits = open.edits;
    }
    return *open.outline;
}

json Server::Hover(const Open& open, Position at) const {
    const Document& document = *open.document;
    size_t offset = document.OffsetOf(at);
    int line = document.LineOf(offset);
    std::vector<Word> words = document.Words(line);
    int index = WordAt(words, offset);
    // An empty line ends here as well, so words[0] exists below.
    if (index < 0) return nullptr;
    // `places` has one element per line and counts from 0, while lines count from 1.
    Place place = OutlineOf(open).places[static_cast<size_t>(line - 1)];
    std::string_view keyword = document.WordText(words[0]);
    const Entry* entry = FindEntry(place, keyword);
    if (!entry) return nullptr;
    // On the keyword the whole entry is shown; on a parameter the decoded value. The word's index
    // is also the number of the parameter, since the keyword takes 0.
    std::string text = index == 0 ? entry->text
                                  : DecodeWord(*entry, static_cast<size_t>(index), document.WordText(words[static_cast<size_t>(index)]));
    if (text.empty()) return nullptr;
    const Word& word = words[static_cast<size_t>(index)];
    return {{"contents", {{"kind", "markdown"}, {"value", text}}}, {"range", RangeOf(document, word.at, word.at + word.size)}};
}

namespace {

// The binding whose tag line or one of whose references is the word at
// `offset`; null for none.
const TagBinding* BindingAt(const Outline& outline, size_t offset) {
    for (const TagBinding& binding : outline.bindings) {
        // The end of the tag counts, as in WordAt, so a cursor just behind it works too.
        auto holds = [offset](const Tag& tag) { return tag.word.at <= offset && offset <= tag.word.at + tag.word.size; };
        if (holds(binding.definition)) return &binding;
        for (const Tag& reference : binding.references)
            if (holds(reference)) return &binding;
    }
    return nullptr;
}

}  // namespace

json Server::Definition(const Open& open, Position at) const {
    const Document& document = *open.document;
    size_t offset = document.OffsetOf(at);
    const Outline& outline = OutlineOf(open);
    // Jump tags are tried first; only when the cursor is on none are the words that name files
    // looked at.
    if (const TagBinding* binding = BindingAt(outline, offset))
        return {{"uri", document.Uri()}, {"range", RangeOf(document, binding->definition.word.at,
                                                             binding->definition.word.at + binding->definition.word.size)}};
    for (const Tag& file : outline.files) {
        if (offset < file.word.at || offset > file.word.at + file.word.size) continue;
        std::string name(document.WordText(file.word));
        std::vector<std::string> places;
        if (name[0] == '/') {
            places.push_back(name);
        } else {
            // A relative name is looked for in the folder the compile runs in, which is the start
            // folder for a document without a path, and then in the include folders in their
            // order. The first regular file found wins.
            std::string folder = open.path.empty() ? startFolder_ : FolderOf(open.path);
            places.push_back(folder + "/" + name);
            for (const std::string& include : settings_.includePath) places.push_back(include + "/" + name);
        }
        for (const std::string& path : places)
            if (IsFile(path))
                return {{"uri", UriOfPath(path)},
                        {"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}}};
        // The cursor is on a file name but no such file exists, so the other names need no look.
        return nullptr;
    }
    return nullptr;
}

json Server::References(const Open& open, Position at, bool declaration) const {
    const Document& document = *open.document;
    const TagBinding* binding = BindingAt(OutlineOf(open), document.OffsetOf(at));
    // A reference whose tag line is not in the outline has no binding, and the answer is null
    // rather than an empty list.
    if (!binding) return nullptr;
    json locations = json::array();
    auto add = [&](const Tag& tag) {
        locations.push_back({{"uri", document.Uri()}, {"range", RangeOf(document, tag.word.at, tag.word.at + tag.word.size)}});
    };
    if (declaration) add(binding->definition);
    for (const Tag& reference : binding->references) add(reference);
    return locations;
}

json Server::PrepareRename(const Open& open, Position at) const {
    const Document& document = *open.document;
    size_t offset = document.OffsetOf(at);
    const TagBinding* binding = BindingAt(OutlineOf(open), offset);
    // Editors ask this before they open the rename box. The error gives the user a reason where a
    // null would not.
    if (!binding) throw RequestError{RequestFailed, "only a jump tag with its tag line can be renamed here"};
    int line = document.LineOf(offset);
    std::vector<Word> words = document.Words(line);
    int index = WordAt(words, offset);
    const Word& word = words[static_cast<size_t>(index)];
    return {{"range", RangeOf(document, word.at, word.at + word.size)}, {"placeholder", std::string(document.WordText(word))}};
}

json Server::Rename(const Open& open, Position at, const std::string& name) const {
    const Document& document = *open.document;
    const TagBinding* binding = BindingAt(OutlineOf(open), document.OffsetOf(at));
    if (!binding) throw RequestError{RequestFailed, "only a jump tag with its tag line can be renamed here"};
    // The new name is held to the compiler's rules for a tag before an edit is built, so a refused
    // name changes nothing.
    std::string refusal = TagRefusal(name);
    if (!refusal.empty()) throw RequestError{RequestFailed, "not a jump tag the compiler takes: " + refusal};
    json edits = json::array();
    auto add = [&](const Tag& tag) {
        edits.push_back({{"range", RangeOf(document, tag.word.at, tag.word.at + tag.word.size)}, {"newText", name}});
    };
    // The tag line and its references change in one answer. The ranges all refer to the text as it
    // is now, so no edit has to allow for the length of another.
    add(binding->definition);
    for (const Tag& reference : binding->references) add(reference);
    return {{"changes", {{document.Uri(), std::move(edits)}}}};
}

json Server::Symbols(const Open& open) const {
    const Document& document = *open.document;
    // A std::function, because the lambda has to call itself for the children.
    std::function<json(const Symbol&)> convert = [&](const Symbol& symbol) {
        json range = LineRange(document, symbol.line);
        // The range runs from the start of the symbol's line to the end of its last one. The max
        // keeps the end from coming before the start when lastLine is smaller than line.
        range["end"] = LineRange(document, std::max(symbol.line, symbol.lastLine))["end"];
        json children = json::array();
        for (const Symbol& child : symbol.children) children.push_back(convert(child));
        json converted = {{"name", symbol.name}, {"kind", symbol.kind}, {"range", range},
                          {"selectionRange", RangeOf(document, symbol.word.at, symbol.word.at + symbol.word.size)},
                          {"children", std::move(children)}};
        if (!symbol.detail.empty()) converted["detail"] = symbol.detail;
        return converted;
    };
    json symbols = json::array();
    for (const Symbol& symbol : OutlineOf(open).symbols) symbols.push_back(convert(symbol));
    return symbols;
}

json Server::Completion(const Open& open, Position at) const {
    // The numbers are the protocol's own for item kinds and insert formats.
    constexpr int KeywordKind = 14, ValueKind = 12, SnippetFormat = 2, PlainFormat = 1;
    const Document& document = *open.document;
    size_t offset = document.OffsetOf(at);
    int line = document.LineOf(offset);
    Place place = OutlineOf(open).places[static_cast<size_t>(line - 1)];
    std::vector<Word> words = document.Words(line);
    size_t index = 0;                    // the word the cursor is on or starts
    while (index < words.size() && words[index].at + words[index].size < offset) ++index;
    json items = json::array();
    if (index == 0) {
        // The list is not narrowed to what is typed so far; the editor filters it, which
        // isIncomplete set to false below allows.
        for (const std::string& keyword : KeywordsAt(place)) {
            json item = {{"label", keyword}, {"kind", KeywordKind}, {"insertTextFormat", PlainFormat}, {"insertText", keyword}};
            if (const Entry* entry = FindEntry(place, keyword)) {
                item["detail"] = entry->synopsis;
                item["documentation"] = {{"kind", "markdown"}, {"value", entry->text}};
                // With an entry the plain keyword gives way to a snippet, and the format must
                // change with it, or the placeholders would be inserted as text.
                item["insertText"] = SnippetOf(*entry);
                item["insertTextFormat"] = SnippetFormat;
            }
            items.push_back(std::move(item));
        }
    } else {
        // An index above 0 means that at least one word was passed, so words[0] is there.
        std::string_view keyword = document.WordText(words[0]);
        for (const std::string& word : ParameterWords(place, keyword, index))
            items.push_back({{"label", word}, {"kind", ValueKind}, {"insertText", word}});
    }
    return {{"isIncomplete", false}, {"items", std::move(items)}};
}

json Server::Formatting(const Open& open) const {
    const Document& document = *open.document;
    if (document.Text().size() > MaxDocument) return json::array();
    std::string formatted = FormatSource(document.Text());
    // Text that is formatted already gets no edit, so the editor does not mark the document as
    // changed.
    if (formatted == document.Text()) return json::array();
    // One edit replaces the whole text; the range must end at the text's full size, or the old
    // tail would stay behind the new text.
    return json::array({{{"range", RangeOf(document, 0, document.Text().size())}, {"newText", std::move(formatted)}}});
}

}  // namespace lsp
