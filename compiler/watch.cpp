// Watch mode: compile, then compile again whenever the source or a file it
// names changes, until SIGINT. Folders are watched, not files, so that an
// editor that saves by writing a new file and renaming it is seen too. Only
// a run that ended normally without an error replaces the target; the last
// good target stays in place when the run is interrupted.
#ifndef _WIN32
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "vistac.h"

int (*WatchMapDrawer)(const char* scenery, const char* map) = nullptr;

#ifdef _WIN32
// Watch mode follows the file system's events through inotify, which
// Windows does not have; the Windows build says so.
int RunWatch(const char*, const char*, const char*, const CompileOptions&) {
    std::printf("\nvistac: watch mode is not available on Windows\n");
    return 1;
}
#else

namespace {

volatile std::sig_atomic_t Interrupted = 0;

void NoteInterrupt(int) { Interrupted = 1; }

// "[hh:mm:ss] ", the local time a run's result is printed at.
std::string TimeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "[%H:%M:%S] ", &local);
    return text;
}

std::string FolderPart(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}
std::string NamePart(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file names of the source's Link and Section n file lines, read as the
// compiler splits words (comments left out).
std::vector<std::string> NamedFiles(const std::string& source) {
    std::vector<std::string> names;
    std::FILE* in = std::fopen(source.c_str(), "rb");
    if (!in) return names;
    char line[LineSize * 4];
    while (std::fgets(line, sizeof line, in)) {
        std::vector<std::string> words;
        for (char* p = line; *p && *p != '\r' && *p != '\n';) {
            while (*p == ' ' || *p == '\t') ++p;
            if (*p == ';' || *p == '\0' || *p == '\r' || *p == '\n') break;
            char* start = p;
            while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') ++p;
            words.emplace_back(start, p);
        }
        if (words.size() >= 2 && words[0] == "Link") names.push_back(words[1]);
        if (words.size() >= 3 && words[0] == "Section") names.push_back(words[2]);
    }
    std::fclose(in);
    return names;
}

// Where the source and its named files may be: the folders that the lookup
// of linked files goes through, and the names that matter in them.
struct Watched {
    std::set<std::string> folders;
    std::set<std::string> names;
};

Watched WhatToWatch(const std::string& source, const CompileOptions& options) {
    Watched watched;
    watched.folders.insert(FolderPart(source));
    watched.names.insert(NamePart(source));
    for (const std::string& name : NamedFiles(source)) {
        watched.names.insert(NamePart(name));
        if (name[0] == '/') {
            watched.folders.insert(FolderPart(name));
            continue;
        }
        std::vector<std::string> places = {".", FolderPart(source)};
        places.insert(places.end(), options.includeFolders.begin(), options.includeFolders.end());
        for (const std::string& place : places) watched.folders.insert(FolderPart(place + "/" + name));
    }
    return watched;
}

// One run, its console text behind a time stamp; the target is replaced
// only when the run was clean, and then the map is drawn from it.
void CompileOnce(const char* source, const char* target, const char* map, const CompileOptions& options) {
    CompileResult run = CompileFile(source, target, options);
    std::string text = run.console + run.diagnostics;
    while (!text.empty() && (text.front() == '\r' || text.front() == '\n')) text.erase(0, 1);
    std::printf("%s%s\n%s%s\n", TimeStamp().c_str(), text.c_str(), TimeStamp().c_str(),
                run.status == 0 ? "target written" : "target left as it was");
    std::fflush(stdout);
    if (run.status != 0 || map[0] == '\0') return;
    int drawn = WatchMapDrawer(target, map);
    std::fflush(stderr);
    std::printf("%s%s %s\n", TimeStamp().c_str(), map, drawn == 0 ? "drawn" : "not drawn");
    std::fflush(stdout);
}

// Waits for a change of a watched name; false when interrupted.
bool WaitForChange(int inotify, const Watched& watched) {
    alignas(inotify_event) char events[16 * 1024];
    for (;;) {
        pollfd wait{inotify, POLLIN, 0};
        int ready = ::poll(&wait, 1, 200);
        if (Interrupted) return false;
        if (ready <= 0) continue;
        ssize_t got = ::read(inotify, events, sizeof events);
        if (got <= 0) continue;
        bool changed = false;
        for (char* p = events; p < events + got;) {
            auto* event = reinterpret_cast<inotify_event*>(p);
            if (event->len > 0 && watched.names.count(event->name)) changed = true;
            p += sizeof(inotify_event) + event->len;
        }
        if (!changed) continue;
        // An editor's save may come as several events: let them all land.
        while (::poll(&wait, 1, 50) > 0 && ::read(inotify, events, sizeof events) > 0) {}
        return !Interrupted;
    }
}

}  // namespace

int RunWatch(const char* source, const char* target, const char* map, const CompileOptions& options) {
    if (map[0] != '\0' && !WatchMapDrawer) {
        std::printf("\nvistac: --map needs vistac's map drawing\n");
        return 1;
    }
    struct sigaction interrupt {};
    interrupt.sa_handler = NoteInterrupt;
    ::sigaction(SIGINT, &interrupt, nullptr);
    CompileOnce(source, target, map, options);
    while (!Interrupted) {
        int inotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (inotify < 0) {
            std::printf("\nvistac: watch mode gets no file system events: %s\n", std::strerror(errno));
            return 1;
        }
        Watched watched = WhatToWatch(source, options);
        for (const std::string& folder : watched.folders)
            ::inotify_add_watch(inotify, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM);
        bool changed = WaitForChange(inotify, watched);
        ::close(inotify);
        if (!changed) break;
        CompileOnce(source, target, map, options);
    }
    std::printf("\n%sstopped\n", TimeStamp().c_str());
    return 0;
}

#endif  // _WIN32
