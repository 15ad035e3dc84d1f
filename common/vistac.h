// Shared declarations of the VISTAC scenery compiler: limits, the global
// compiler state and the routines that the section compilers share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct stat;                            // the system's file status
struct ConsoleMessage;                  // an error or warning as reported (below)

// ---- Limits ----------------------------------------------------------------
constexpr int LineSize = 1000;          // buf: 999 characters and a NUL
constexpr int MaxTokens = 100;          // words per line
constexpr int MaxRanges = 200;          // LatRange entries of section 9
constexpr int MaxBlockRanges = 100;     // LatRange entries of sections 1 to 6
constexpr int MaxAreas = 100;           // Area entries of section 11
constexpr int MaxJumps = 100;           // waiting jump references
constexpr int JumpTagSize = 10;         // a tag of 9 characters and a NUL
constexpr int MaxPoints = 1000;         // point table and PolyPoint
constexpr long MaxFileSize = 60000;     // copied sections and linked files
constexpr int EncoderTextLimit = 99;    // longest text an encoder takes
constexpr int MaxSection = 21;          // section numbers run 0 to 21
constexpr size_t SourceBlock = size_t{1} << 18;   // the source is read in blocks of this size

extern const char BannerText[];         // written right after the header

// ---- Global compiler state -------------------------------------------------
// Every handler may read and write these. The state comes in named groups,
// each with its one reset: ResetCompiler() calls them all, and
// ResetObjectSection() those of the groups that a section opened for
// compiling starts afresh (the ranges, the open command, the jump table).
// The output, the console and the linked-file cache keep their state inside
// output.cpp, console.cpp and compiled_files.cpp, behind their resets below.

// The line being compiled. Its words are views into the block the source
// was read into, each ended in place by a NUL; `buf` is filled from the
// line for the statements that read the raw text (FillLineBuffer).
extern char buf[LineSize];              // current line, NUL-terminated, once filled
extern const char* Token[MaxTokens];    // words of the line; slot 0 = command
extern int TokensFilled;                // slots the last line filled; the others hold ""
extern uint32_t CommandHash;            // KeywordHash of Token[0], for the statement tables
void ResetLine();

// The run: where the scenery file and the source stand.
extern int16_t SecNum;                  // open section, -1 at top level
extern int32_t AbsPtr;                  // next free byte of the scenery file
extern int32_t LineNum;                 // line being compiled, from 1
extern int16_t Fail;                    // 1 stops the run after this line
extern int32_t SecPtr;                  // file position where the section began
void ResetRun();

// Range bookkeeping, shared by sections 9, 11 and 1 to 6.
extern int16_t RangeList;               // 1 while the range list is open
extern int16_t RangeNum;                // entries so far, then object index
extern int16_t LastRange;               // index of the last range entry
extern int16_t InRange;                 // 1 while a range object is open
extern int32_t RangePtr[MaxRanges];     // position of each entry's pointer
// The latitudes of section 9's range entries, for the warnings: the span
// the two fields stand for, and their texts.
struct RangeBand {
    double south = 0, north = 0;        // degrees
    std::string first, second;
};
extern RangeBand RangeBands[MaxRanges];
void ResetRanges();                     // no list, no entries

// The open multi-line command or drawing state of the object section.
extern uint8_t OpenCommand;             // open command, drawing state or 0
extern int32_t OpenPtr;                 // field patched when the command ends
extern int16_t PointCount;              // entries of the open list
extern uint64_t ListLength;             // the same, counted past 16 bits
extern int16_t AutoVec;                 // vector mode of the open polygon
extern double OpenHeading;              // the open runway's heading, degrees, for the warnings
void ResetOpenCommand();

// The points of the last point list, which automatic vectors read; they
// stay from one section to the next.
extern int16_t PointEast[MaxPoints];    // point table of the last point list
extern int16_t PointAlt[MaxPoints];
extern int16_t PointNorth[MaxPoints];
extern int32_t PolyPoint[MaxPoints];    // point numbers of the open list
void ResetPointTable();

// Jump references waiting for their tag.
extern int32_t JumpPtr[MaxJumps];       // record position, 0 = free slot
extern int16_t JumpOff[MaxJumps];       // offset of the distance field
extern char JumpID[MaxJumps][JumpTagSize];
extern int32_t JumpLine[MaxJumps];      // line of the command that named the tag
// The waiting references by tag, so that a tag line visits only its own:
// per hash bucket of the tag, the set of its slots as 128 bits, which a new
// reference joins in one step and a tag line reads in slot order.
constexpr int JumpBuckets = 128;
extern uint64_t JumpWaiting[JumpBuckets][2];   // bit i: slot i waits in the bucket
extern uint64_t JumpFree[2];            // bit i of the 128: slot i is free
void ResetJumpTable();                  // every slot free

// The area section and the header, as far as the statements set them.
extern int32_t SetupPtr;                // Setup record of the area object

// Header bounds as far as set, for the warnings.
struct LatBound {
    bool set = false;
    int32_t value = 0;                  // as the header holds it
    std::string text;
};
struct HeaderBounds {
    LatBound north, south;              // MaxNorth, MinNorth
    LatBound east, west;                // MaxEast, MinEast: their fields, as the header holds them
};
extern HeaderBounds Bounds;
void ResetAreaAndBounds();

// ---- Compiler entry points -------------------------------------------------
// What the command line asks of a run; a run with two plain file names
// takes the defaults.
struct CompileOptions {
    bool quiet = false;                 // -q: no echo lines
    bool warnings = false;              // -W: report likely mistakes
    bool warningsAsErrors = false;      // a warning fails the run
    bool gnuDiagnostics = false;        // errors and warnings as file:line: on stderr
    bool check = false;                 // compile to a scratch file, keep nothing
    std::vector<std::string> includeFolders;  // -I: where linked files are also looked for
    bool replaceOnlyClean = false;      // watch mode: only a normal stop without errors replaces the target
};
extern CompileOptions Options;          // of the run going on
extern std::string SourceName;          // the source as the command line named it

// Result of one compiler run: the exit status and, when captured, the console.
struct CompileResult {
    int status = 0;
    std::string console;
    std::string diagnostics;            // --diagnostics=gnu lines
};

int RunVistac(int argc, const char* const* argv);   // the whole program
// Compiles in-process; with `options.check` the target is not used.
CompileResult CompileFile(const std::string& source, const std::string& target,
                          const CompileOptions& options = CompileOptions());
// Compiles a source held in memory as if it were the file `name` (its folder
// is where linked files are also looked for), keeping no scenery file; every
// error and warning also goes to `messages` when it is given.
CompileResult CompileMemory(const std::string& name, std::string_view text, const CompileOptions& options,
                            std::vector<ConsoleMessage>* messages = nullptr);
void ResetCompiler();                   // back to the state at program start
// The source with one blank between the words of each statement and no
// trailing blanks; it compiles to the same bytes and console text
// (format.cpp says what stays).
std::string FormatSource(std::string_view source);
// vistac --format: the formatted source on standard output, or with
// `inPlace` in the source's place (through a temporary file beside it).
int RunFormat(const char* source, bool inPlace);
// vistac --watch: compiles, then again whenever the source or a file it
// reads changes, until SIGINT; `map` ("" for none) is drawn after every
// run that ended normally.
int RunWatch(const char* source, const char* target, const char* map, const CompileOptions& options);
// Draws the map of a scenery file (vistacmap's code, which the program
// links); 0 when it was drawn. Null where no map can be drawn.
extern int (*WatchMapDrawer)(const char* scenery, const char* map);

// ---- Console and errors (console.cpp) --------------------------------------
extern std::string* ConsoleSink;        // console capture, or null for stdout
extern std::string* DiagnosticSink;     // capture of file:line: lines, or null for stderr
extern long ErrorCount;                 // error lines printed in this run
extern long WarningCount;               // warning lines printed in this run
extern bool ConsoleLost;                // standard output could not be written
void ResetConsole();                    // no lines counted, the console writable
void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
// An echo line (ID word, jump tag, vector set); -q leaves them out.
void Echo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void EchoJumpTag(const char* tag);       // Echo("\rLine %ld : Jump tag %s\r\n", LineNum, tag)
// "\rWarning at Line <LineNum> : <text>\r\n", counted.
void WarningLine(const char* text);
// A message about a whole file, "<lead><file> <text>", such as
// "\n%s Not Found."; counts as an error.
void FileError(const char* lead, const char* file, const char* text);
void FlushConsole();                    // sends the console lines still held
// How the program's streams are written, set from the command line: the
// console rendered as lines for a terminal, and colours.
extern bool ConsoleRendered;
extern bool ConsoleColoured;
extern bool DiagnosticsColoured;
// The line after a file error that says why, "vistac: <reason>", on the
// error's stream: the system's words for `error`, else `otherwise`.
void SayReason(int error, const char* otherwise = nullptr);
// A usage error of the command line, such as "\r\nUnknown option -x", in
// the colour of an error.
void SayUsageError(const char* text);
// One of the three end messages, in the colour of a good or a failed end.
void SayEndMessage(const char* message, bool normal);
void EndConsole();                      // ends the console's last line on a terminal
// "\rError at Line %ld : " + text + "\r\n"; LineError only prints,
// FatalError also sets Fail.
void LineError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void FatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same line for an earlier line of the source; only prints.
void ErrorAtLine(int32_t line, const char* format, ...) __attribute__((format(printf, 2, 3)));
void SyntaxError();                     // "Syntax error <command word>", fatal
// Reports the first missing parameter, tokens `first` on with one label each
// ("" for none), numbered from first + shift in "Syntax error : <word>
// parameter <n> (<label>) missing"; fatal. True when one is missing.
bool MissingParameter(std::initializer_list<const char*> labels, int first = 1, int shift = 0);
// The one test of required parameters: the first of tokens first to
// first + count - 1 that is empty, or 0 when none is. Statements with
// messages of their own word them around it.
int FirstMissingParameter(int first, int count);

// ---- Message codes (message_codes.cpp) -------------------------------------
// Every kind of error and warning has a stable code, E or W and a number;
// a kind is known by its format, with %s and %d where words go.
struct MessageKind {
    const char* code;                   // "E104"
    const char* format;                 // "Unrecognized command word %s"
};
std::span<const MessageKind> MessageKindTable();
// The code of a message text of kind 'E' or 'W'; E000 or W000 for a text
// no row gives.
const char* MessageCode(char kind, const char* text);

// Each error and warning of a run as it was reported, for callers that
// place them in the source themselves (the language server).
struct ConsoleMessage {
    int32_t line = 0;                   // 0 for a message about a whole file
    char kind = 'E';                    // 'E' error, 'W' warning
    std::string code;
    std::string text;                   // the console's text behind "Error at Line n : "
};
extern std::vector<ConsoleMessage>* MessageSink;   // set while messages are collected

// ---- Warnings --------------------------------------------------------------
// Likely mistakes that compile all the same. With -W each is reported as
// "\rWarning at Line %ld : <text>\r\n"; the texts are one table in
// warnings.cpp. Warnings never change the bytes written.
enum class Trap {
    IgnoredDigits,                      // digits without d, m or s after them
    NoNorthSouth,                       // a latitude without N or S
    NoEastWest,                         // a longitude without E or W
    SixtyOrMore,                        // minutes or seconds of 60 or more
    BoundsCrossed,                      // MaxNorth below MinNorth
    ValueWraps,                         // a number too large for its field
    NotWholeNumber,                     // characters after the digits, or none
    ExtraWords,                         // words after the last parameter
    UnknownWord,                        // a word that a sub-statement does not know
    OddRange,                           // a FarJump range the record halves
    NegativeRange,
    UnendedLine,                        // text after the last line feed
    NumberOffHeading,                   // a runway's number more than 60 degrees from its heading
    OutsideBand,                        // a placement outside its LatRange entry's band
    OutsideBounds,                      // a placement outside the header's bounds
};
// Reports a trap with up to three words of its text; nothing without -W.
void Warn(Trap trap, const char* first = "", const char* second = "", const char* third = "");
// Warns about a latitude (hemisphere letters N, S) or longitude (E, W)
// text that encodes without error but likely not as meant.
void CheckPositionText(const char* text, char first, char second);
// Warns about the position of a RefPoint or FarJump whose latitude lies
// outside its range entry's band (its encoding step allowed), or that lies
// outside the header's bounds as far as they are given (a longitude once
// both MaxEast and MinEast are).
void CheckPlacement(const char* latitude, const char* longitude);
// Warns about a runway number (its ID word) more than 60 degrees from the
// open runway's heading.
void CheckRunwayNumber(const char* word, int number);
// Warns about a decimal word, as the decimal readers read it, that does not fit
// `bits` bits (8, 16 or 32) or has characters after its digits.
struct DecimalWord;
void CheckDecimal(const char* word, const DecimalWord& read, int bits);
// Warns about words after the first `used` parameters of the line.
void CheckExtraWords(int used);
// The same for a continuation line of `words` words, named `line`.
void CheckExtraLineWords(int words, const char* line);
// The parameter count of a keyword whose handler checks its own words, or
// that takes any number of them.
constexpr int HandlerCounts = -1;

// ---- Output layer ----------------------------------------------------------
// The scenery file is written at a current position; SeekOut moves it.
// The bytes go to a temporary file beside the target, which CloseOutput
// renames onto the target once they have all landed.
bool OpenOutput(const char* path);
bool OpenScratchOutput();               // an unnamed temporary file, for --check
bool CloseOutput();                     // false (errno saying why): a write failed, the target is as it was
void AbandonOutput();                   // drops what was written; the target is as it was
// True when `name` (with its stat result, or null when it has none) is the
// file being written, by any name; the target then stays as it was.
bool IsTargetFile(const char* name, const struct stat* info);
// Moves the current position; the record writers below write there and
// move it on. Written in output.cpp, where the release build's link-time
// optimisation inlines them into the statement handlers.
void SeekOut(int32_t position);
void PutBytes(const void* data, size_t length);
void PutByte(uint8_t value);
void PutWord(uint16_t value);           // 16 bits, low byte first
int PutLong(int32_t value);             // 32 bits, low byte first; returns 4
void PutTriple(int16_t first, int16_t second, int16_t third);  // three 16-bit values
void PutTokenTriple(int first);         // parameters first to first + 2, decimal
void PutZeros(size_t count);
// An encoder that rejected its word wrote nothing: zeros keep the record's layout.
void ZeroIfRejected(int written, size_t width);
void PatchWord(int32_t position, uint16_t value);  // leaves AbsPtr alone
void PatchLong(int32_t position, int32_t value);

// ---- Records ---------------------------------------------------------------
// Every record is written between BeginRecord, which puts the output at
// AbsPtr, and EndRecord, which moves AbsPtr past the record's bytes; the
// fields in between follow one another from the output's position, and
// AbsPtr names the record's start until it ends, for its jump references
// and patches. The one exception is Description, which ends the Setup
// record it rewrites behind its text.
inline void BeginRecord() { SeekOut(AbsPtr); }
inline void EndRecord(int32_t size) { AbsPtr += size; }
// The opcode word that opens most object records: the opcode and a 0 byte.
inline void PutOpcode(uint8_t opcode) { PutWord(opcode); }

// ---- Tokens and numbers (tokens.cpp) ---------------------------------------
// Counts the empty lines at p (up to end), ended by a line feed or by CR LF,
// and returns where the first other line starts (empty_lines.cpp).
char* CountEmptyLines(char* p, const char* end);
// Splits the text [line, end) of a source line into the Token slots, ending
// each word in place; the text also ends at its first NUL or carriage
// return. The byte at `end`, the line feed or the carriage return the
// line's bytes stop at, may be overwritten. False: line refused (too many
// words).
bool SplitTokens(char* line, char* end);
void FillLineBuffer();                  // buf := the text of the line last split
inline bool IsEmpty(const char* word) { return word[0] == '\0'; }  // a missing parameter
// Exact, case-sensitive comparison of whole words; keywords are short, so a
// plain loop beats a library call.
constexpr bool Same(const char* word, const char* keyword) {
    for (; *word == *keyword; ++word, ++keyword)
        if (*word == '\0') return true;
    return false;
}
// A decimal word read in one pass: the low 32 bits the standard conversion
// keeps, and for the warnings the value (saturating far beyond any field),
// whether it has digits and whether they end the word.
struct DecimalWord {
    uint32_t low;
    int64_t value;
    bool digits;
    bool whole;
};
// Decimal words, read as the standard conversion reads them; with -W a word
// that does not fit its field, or is not all digits, is reported.
int32_t DecValue(const char* word);     // decimal, 32 bits, wrapping
int16_t Dec16(const char* word);        // decimal, low 16 bits
uint8_t Dec8(const char* word);         // decimal, low 8 bits
uint32_t HexValue(const char* word);    // "%x" conversion, 0 when none
int HexDigit(char c);                   // 0 to 15, or -1 for no hex digit

// ---- Compiled files (compiled_files.cpp) -----------------------------------
// Reads a whole compiled file of 1 to MaxFileSize bytes and writes it at
// AbsPtr, reporting the file errors; returns the length copied, or -1.
int32_t CopyCompiledFile(const char* name);
void ForgetCompiledFiles();             // drops the files kept from earlier Links

// ---- Header and sections ---------------------------------------------------
// The statement tables, their rows and their one dispatcher are in
// records.h and dispatch.cpp; the handlers below are named in the rows.
void CompileLine();
void ResetObjectSection();
void CompileId(uint8_t);
void CompileBound(uint8_t bound);       // the row of the bound in rec::Bounds
void CompileSection(uint8_t);
int32_t SectionSlot(int section);       // header offset of a section slot (rec::SectionSlot)
// Finds the command word in a statement table and runs its row: true when
// the table knows the word, whatever the row then reported.
struct StatementTable;
bool CompileStatement(const StatementTable& table);

// ---- Range bookkeeping of sections 9, 11 and 1 to 6 ------------------------
void PutEndByte();                      // the 0 byte ending a list or object
void CloseRangeList();                  // the entries are all known now
void CheckRangesResolved();             // every entry must have its object
bool OpenRangeObject(const char* kind); // ":" line; false after its error
// EOR's 0 byte, closing the range list or the open object; false when it
// closes neither, so that it ends the section.
bool CloseListOrObject();
void CompileRangeEor();
void CompileRangeEndSec();

// ---- Encoders --------------------------------------------------------------
// A decimal fraction up to its second decimal point, correctly rounded to
// extended precision.
long double ReadFraction(const char* number);
// The decimal number at the start of a text, read as strtod reads it; 0
// when there is none or when it is longer than an encoder's text.
double ReadDecimal(const char* text);
// The decimal number at the start of a text when it has the common shape
// (white space, a sign, at most 15 digits with at most one point, no
// exponent), read in one pass as ReadDecimal reads it. False for any other
// text (plain_decimal.cpp).
bool ReadPlainDecimal(const char* text, double& value);
// An optional sign, then at most 15 digits with at most one point, making up
// the whole of [p, end): read exactly as strtod reads it. False for any other
// text.
bool ReadShortDecimal(const char* p, const char* end, double& value);
int WriteLat(const char* text, const char* unit);
int WriteLon(const char* text, const char* unit);
int WriteAlt(const char* text, const char* unit);
int WriteDeg(const char* text);
// The same encodings into `out` (room for EncodedFieldSize bytes), without
// any message: the byte count, or -1 where the Write function reports an
// error. EncodeDeg stores out-of-range angles as WriteDeg writes them.
constexpr int EncodedFieldSize = 6;
int EncodeLat(const char* text, const char* unit, uint8_t* out);
int EncodeLon(const char* text, const char* unit, uint8_t* out);
int EncodeAlt(const char* text, const char* unit, uint8_t* out);
int EncodeDeg(const char* text, uint8_t* out);
// The 12-byte name field of a file name (no NUL): the name, blanks, '.',
// the extension, cut to fit.
void EncodeNameField(const char* name, char* field);
// The scale pair of a reference point, which holds the scale's reciprocal
// in 16.16 fixed point: the fraction F for a scale above 1, else the
// integer I; each truncated to its low 16 bits.
struct ScalePair {
    uint16_t fraction = 0;
    uint16_t integer = 0;
    bool operator==(const ScalePair&) const = default;
};
ScalePair EncodeScale(double scale);

// ---- Object section --------------------------------------------------------
void CompileObjectLine();
void CompileLatRange();
void CompileRangeObject();
int CompileObjectCommand();
int CompileExtendedCommand();
void CompileBrightness(uint8_t opcode);

void CompileOpcode(uint8_t opcode);     // the opcode word alone
void PutValueRecord(uint8_t opcode, int16_t value);  // the opcode word and one value
// The head of a record that jumps, at the output's position in the record
// begun at AbsPtr: the opcode word and a zero distance, with a jump
// reference to `tag`.
void PutJumpHead(uint8_t opcode, const char* tag);
void CompileTriple(uint8_t opcode);
void CompilePointRef(uint8_t opcode);
void CompileStop();

void AddJumpRef(int32_t position, int16_t offset, const char* tag);
void DefineJumpTag(const char* tag);
void ReportUndefinedJumps();            // one error per reference still waiting
void CompileJump(uint8_t opcode);
void CompileFarJump();
void CompileFarJumpFixed(uint8_t opcode);

void CompileLink(uint8_t);
void CompileBitmap(uint8_t opcode);
void CompilePalette(uint8_t opcode);
void CompileSetVar(uint8_t opcode);
void CompileVarRangeJump(uint8_t opcode);
void CompileVecRangeJump(uint8_t opcode);

void CompilePoints(uint8_t opcode);
void CompileVecPoly(uint8_t opcode);
void CompilePlanePoly(uint8_t opcode);
void CompileColor(uint8_t opcode);
// Writes the plane-polygon header (count 0, vector, distance) at AbsPtr and
// opens its point list; TexPoly, ShadedPoly, 3DPoly and TextureWindow share it.
void OpenPlaneList(uint8_t opcode, int16_t east, int16_t alt, int16_t north, int32_t distance);
void CompilePointLine();
void CompileVecPointLine();
void CompileTexPointLine();
void CompilePolyLine();
void SetSurfaceVector();

void CompileRunway(uint8_t opcode);
void CompileRunwayLine();
void CompileRunwayField(uint8_t field); // the row of the field in rec::RunwayFields

void CompileTextureWindow(uint8_t opcode);
void CompileRefPoint(uint8_t opcode);
void CompileRotatedCall(uint8_t opcode);
void CompileDotLine(uint8_t opcode);
void CompileJumpOnVarNot(uint8_t opcode);
void CompileBuilding(uint8_t opcode);
void CompileRunwayCall(uint8_t opcode);
void CompileBinary(uint8_t);
void CompileRoadMoveTo(uint8_t opcode);

// ---- Area and block sections -----------------------------------------------
void CompileAreaLine();
void CompileArea();
void CompileEndArea();
void CompileAreaEor();
void CompileAreaObject();
void CompileSetup();
void CompileDescription();
void CompileBlockLine(int section);
void CompileBlockLatRange();
void CompileBlock();
