// The command-line reader that every program shares: file names, flags,
// options with a value, and the options every program takes: -h or --help,
// --version, and "--", which ends the options so that a name may begin with
// '-'. "-" alone is a name. The reader only notes the first word it could
// not take; what is said about it, and when, stays each program's own.
// Standard library only, so that the compiler and the tools read alike.
#pragma once

#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

#include "console_text.h"

namespace CommandWords {

// An option without a value: one of its names and what it sets. An option
// with a short and a long name is two of these.
struct Flag {
    const char* name;                   // "-q", "--quiet"
    bool* set;                          // set when the option is given
};

// How a value may share its option's word; it may always be the next word.
enum class Joined {
    AfterEquals,                        // "--palette=file"
    Directly,                           // "-Ifolder"
};

// An option with a value. A longer word that begins with its name but is
// none of its forms ("--palettes") is the option without its value.
struct Valued {
    const char* name;                   // "-I", "--palette"
    Joined joined;
    std::function<bool(const char* value)> take;  // takes a value; false when it refuses it
    const char* needs;                  // what is said when the value is missing or refused
    int values = 1;                     // words it takes; past the first, each is the next word
};

// The words of a command line, read.
struct Words {
    std::vector<const char*> names;     // the file names, in order
    bool help = false;
    bool version = false;
    // The first word that could not be taken: at most one of these is set.
    const char* unknown = nullptr;      // a word that is no option known
    const char* needs = nullptr;        // the `needs` of an option whose value is missing or refused
};

// Sets the flag named `word`; false when none is.
inline bool SetFlag(const char* word, std::initializer_list<Flag> flags) {
    for (const Flag& flag : flags)
        if (std::strcmp(word, flag.name) == 0) return *flag.set = true;
    return false;
}

// The option with a value whose name begins `word`; null when none.
inline const Valued* ValuedOption(const char* word, std::initializer_list<Valued> valued) {
    for (const Valued& option : valued)
        if (std::strncmp(word, option.name, std::strlen(option.name)) == 0) return &option;
    return nullptr;
}

// The value of the option in argv[i]: joined to its name, or the next word
// (and then `i` moves on to it); null when it has none.
inline const char* ValueOf(const Valued& option, int argc, const char* const* argv, int& i) {
    const char* rest = argv[i] + std::strlen(option.name);
    if (*rest == '\0') return i + 1 < argc ? argv[++i] : nullptr;
    if (option.joined == Joined::Directly) return rest;
    return *rest == '=' ? rest + 1 : nullptr;
}

// --color=auto|always|never (or "--color" and the choice as the next word),
// for the programs whose console has colours.
inline Valued ColourOption(ConsoleText::Colour& colour) {
    return {"--color", Joined::AfterEquals,
            [&colour](const char* when) { return ConsoleText::ReadColour(when, colour); },
            "Option --color takes auto, always or never"};
}

// Reads the command line: `flags` and `valued` are the program's own
// options. The next word after an option that wants one is its value,
// whatever it looks like.
inline Words Read(int argc, const char* const* argv, std::initializer_list<Flag> flags = {},
                  std::initializer_list<Valued> valued = {}) {
    Words words;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        bool first = !words.unknown && !words.needs;
        if (optionsEnded || word[0] != '-' || word[1] == '\0') {
            words.names.push_back(word);
        } else if (std::strcmp(word, "--") == 0) {
            optionsEnded = true;
        } else if (std::strcmp(word, "-h") == 0 || std::strcmp(word, "--help") == 0) {
            words.help = true;
        } else if (std::strcmp(word, "--version") == 0) {
            words.version = true;
        } else if (SetFlag(word, flags)) {
            // set, nothing more to read
        } else if (const Valued* option = ValuedOption(word, valued)) {
            const char* value = ValueOf(*option, argc, argv, i);
            bool taken = value && option->take(value);
            for (int more = 1; more < option->values; ++more) {
                value = i + 1 < argc ? argv[++i] : nullptr;
                taken = value && option->take(value) && taken;
            }
            if (!taken && first) words.needs = option->needs;
        } else if (first) {
            words.unknown = word;
        }
    }
    return words;
}

}  // namespace CommandWords
