// The stable code of every kind of console message: E for an error, W for
// a warning, and a number that never changes once given. Editors and the
// language server name a message by it; --diagnostics=gnu appends it as
// " [E104]". A kind is known by its format, the text with its %s and %d
// places; the manual lists every row.
#include <cstring>

#include "vistac.h"

namespace {

constexpr MessageKind MessageKinds[] = {
    // About a whole file (FileError).
    {"E001", "Not Found."},
    {"E002", "Read Error."},
    {"E003", "Creation Error."},
    {"E004", "Creation Error : same file as the source."},
    {"E005", "Write Error."},
    // Errors at a line of the source.
    {"E101", "Syntax error %s"},
    {"E102", "Syntax error : %s parameter %d missing"},
    {"E103", "Syntax error : %s parameter %d (%s) missing"},
    {"E104", "Unrecognized command word %s"},
    {"E105", "Line too long"},
    {"E106", "Too many words"},
    {"E107", "Illegal ID word %s"},
    {"E108", "Missing Sec. Value"},
    {"E109", "Invalid Sec. Value : %d"},
    {"E110", "Unsupported section %s"},
    {"E111", "Unknown Lat. format %s"},
    {"E112", "Unknown Lon. format %s"},
    {"E113", "Unknown Alt. format %s"},
    {"E114", "Lat. value too large %s"},
    {"E115", "Lon. value too large %s"},
    {"E116", "Too Long Lat. Unit %s"},
    {"E117", "Too Long Lon. Unit %s"},
    {"E118", "Too Long Deg. Unit %s"},
    {"E119", "Too Large Degree value %s"},
    {"E120", "Missing Lat Value"},
    {"E121", "Missing Lon. Value"},
    {"E122", "WriteLat internal error %s"},
    {"E123", "WriteLon internal error %s"},
    {"E124", "Misplaced 'LatRange'"},
    {"E125", "Too many LatRange definitions"},
    {"E126", "Missing LatRange parameter(s)"},
    {"E127", "Unresolved 'LatRange' definition"},
    {"E128", "Undefined '%s' object : %d"},
    {"E129", "'EndSec' within LatRange definition"},
    {"E130", "'EndSec' within Range object"},
    {"E131", "Invalid jump tag %s : missing ':'"},
    {"E132", "Invalid jump tag %s : too long"},
    {"E133", "Jump stack full."},
    {"E134", "Jump tag not found"},
    {"E135", "Jump too far."},
    {"E136", "Jump tag %s never defined"},
    {"E137", "Arguement 1 (Lat.)missing %s"},
    {"E138", "Arguement 2 (Lon.)missing %s"},
    {"E139", "Arguement 3 (Range)missing %s"},
    {"E140", "Arguement 4 (jump target)missing %s"},
    {"E141", "Range 0km %s"},
    {"E142", "Range too large %s"},
    {"E143", "File Error : %s does not exist."},
    {"E144", "File Error : %s is not a regular file."},
    {"E145", "File Error : %s No content"},
    {"E146", "File Error : %s Too large"},
    {"E147", "File Error : %s is the target file."},
    {"E148", "Malloc Error : Not enough memory"},
    {"E149", "Too many points"},
    {"E150", "Point number out of range %d"},
    {"E151", "Syntax error : %s missing '/' after point def."},
    {"E152", "Syntax error : %s missing '/' after point list."},
    {"E153", "Math error : Plane coefficient = 0."},
    {"E154", "Warning : unable to set vector -- less than 3 points"},
    {"E155", "Syntax error : %s invalid scale factor 0.0"},
    {"E156", "Syntax error : invalid value %s"},
    {"E157", "Syntax error : %s parameter 1 missing"},
    {"E158", "Missing parameter %d (%s) %s"},
    {"E159", "Misplaced 'Area'"},
    {"E160", "Too many Area definitions"},
    {"E161", "Area name missing"},
    {"E162", "'EndArea' within Area definition"},
    {"E163", "'EndArea' within Area object"},
    {"E164", "Setup defined out of 'Area' object"},
    {"E165", "Description defined out of 'Area' object"},
    {"E166", "Description defined without 'Setup' definition"},
    {"E167", "Description defined without actual description text"},
    // The end of the source inside an open section.
    {"E199", "Unexpected EOF Stop"},
    // Warnings (-W), in the order of their table in warnings.cpp.
    {"W101", "%s : the digits %s have no d, m or s after them and are ignored"},
    {"W102", "latitude %s has no N or S : it is taken as north"},
    {"W103", "longitude %s has no E or W : it is taken as east"},
    {"W104", "%s : %s %s are 60 or more"},
    {"W105", "MaxNorth %s is south of MinNorth %s"},
    {"W106", "%s does not fit %s : it is stored as %s"},
    {"W107", "%s is not a whole decimal number : it is read as %s"},
    {"W108", "%s takes %s : the extra words, from \"%s\" on, are ignored"},
    {"W109", "%s : unknown word %s, not one of %s"},
    {"W110", "%s range %s km is odd : the record holds half of it, %s km in all"},
    {"W111", "%s range %s km is negative"},
    {"W112", "the last line has no line feed and is not compiled"},
    {"W113", "runway number %s is %s degrees from its heading %s"},
    {"W114", "%s lies outside its LatRange %s %s"},
    {"W115", "%s lies %s of %s"},
};

// The characters of a format outside its %s and %d places.
size_t LiteralLength(const char* format) {
    size_t length = 0;
    for (const char* p = format; *p; ++p) {
        if (*p == '%' && (p[1] == 's' || p[1] == 'd')) ++p;
        else if (*p == '%' && p[1] == 'l' && p[2] == 'd') p += 2;
        else ++length;
    }
    return length;
}

// True when `text` is `format` with each %s, %d and %ld place filled in.
bool Fills(const char* format, const char* text) {
    for (;; ++format, ++text) {
        if (*format == '%' && (format[1] == 's' || format[1] == 'd' || (format[1] == 'l' && format[2] == 'd'))) {
            const char* rest = format + (format[1] == 'l' ? 3 : 2);
            for (const char* from = text;; ++from) {   // the place takes as little as it must
                if (Fills(rest, from)) return true;
                if (*from == '\0') return false;
            }
        }
        if (*format != *text) return false;
        if (*format == '\0') return true;
    }
}

}  // namespace

std::span<const MessageKind> MessageKindTable() { return MessageKinds; }

const char* MessageCode(char kind, const char* text) {
    const MessageKind* best = nullptr;
    for (const MessageKind& row : MessageKinds)
        if (row.code[0] == kind && Fills(row.format, text) &&
            (!best || LiteralLength(row.format) > LiteralLength(best->format)))
            best = &row;
    return best ? best->code : (kind == 'W' ? "W000" : "E000");
}
