// The first keyword table of the object section, the routing of continuation
// lines to an open multi-line command, the drawing states, the simple
// commands and the small record writers that other commands share.
#include <array>
#include <cstddef>

#include "keyword_index.h"
#include "vistac.h"

namespace {

// Drawing states kept in OpenCommand while a drawing is open.
constexpr uint8_t Idle = 0;
constexpr uint8_t SurfaceState = 5;     // after Surface: MoveToPt only
constexpr uint8_t LineState = 7;        // after MoveTo: LineTo until EndLine
constexpr uint8_t DrawState = 16;       // after MoveToPt: DrawToPt until EndDraw

// The states a keyword is accepted in, as a set of bits.
constexpr unsigned InIdle = 1;
constexpr unsigned InSurface = 2;
constexpr unsigned InLine = 4;
constexpr unsigned InDraw = 8;

constexpr int KeepState = -1;           // the row leaves OpenCommand alone

// The bit of the current drawing state; 0 for any other OpenCommand.
unsigned StateBit() {
    switch (OpenCommand) {
        case Idle: return InIdle;
        case SurfaceState: return InSurface;
        case LineState: return InLine;
        case DrawState: return InDraw;
        default: return 0;
    }
}

using LineHandler = void (*)();

// A multi-line command and the handler of its continuation lines.
struct ContinuationRow {
    uint8_t opcode;
    LineHandler handler;
};

constexpr ContinuationRow Continuations[] = {
    {0x1A, CompilePointLine},           // Points
    {0x1D, CompilePolyLine},            // VecPoly
    {0x20, CompileTexPointLine},        // TexPoly
    {0x7A, CompileTexPointLine},        // TexPoly7a
    {0x27, CompilePolyLine},            // TextureWindow
    {0x29, CompileVecPointLine},        // VecPoints
    {0x2A, CompilePolyLine},            // ShadedPoly
    {0x3E, CompilePolyLine},            // 3DPoly
    {0x44, CompileRunwayLine},          // Runway
};

// The continuation handler of the open multi-line command, or null.
LineHandler OpenContinuation() {
    static const auto handlers = [] {
        std::array<LineHandler, 256> byOpcode{};
        for (const ContinuationRow& row : Continuations) byOpcode[row.opcode] = row.handler;
        return byOpcode;
    }();
    return handlers[OpenCommand];
}

// One keyword of the table: the states that accept it, the state it enters
// before its handler runs, and the handler with its opcode.
struct CommandRow {
    const char* keyword;
    unsigned accepts;
    int enters;                         // new OpenCommand, or KeepState
    void (*handler)(uint8_t opcode);    // null: the keyword writes nothing
    uint8_t opcode;
    int uses;                           // parameters, or HandlerCounts
};

// ORDER: the dispatcher tries the rows from the top; ":" stands for every
// word that begins with ':' (a jump tag line).
constexpr CommandRow Commands[] = {
    {"Stop", InIdle, KeepState, [](uint8_t) { CompileStop(); }, 0x00, 0},
    {"FarJump", InIdle, KeepState, [](uint8_t) { CompileFarJump(); }, 0x00, 4},
    {"FarJump05", InIdle, KeepState, CompileFarJumpFixed, 0x05, 4},
    {"FarJump08", InIdle, KeepState, CompileFarJumpFixed, 0x08, 4},
    {"FarJump0B", InIdle, KeepState, CompileFarJumpFixed, 0x0B, 4},
    {":", InIdle, KeepState, [](uint8_t) { DefineJumpTag(Token[0]); }, 0x00, 0},
    {"Surface", InIdle, SurfaceState, PutOpcode, 0x05, 0},
    {"MoveTo", InIdle, LineState, CompileTriple, 0x06, 3},
    {"LineTo", InLine, KeepState, CompileTriple, 0x07, 3},
    {"EndLine", InLine, Idle, nullptr, 0x00, 0},
    {"EndSurface", InDraw, Idle, PutOpcode, 0x08, 0},
    {"Jump", InIdle, KeepState, CompileJump, 0x0D, 1},
    {"MoveToPt", InIdle | InSurface, DrawState, CompilePointRef, 0x0F, 1},
    {"DrawToPt", InDraw, KeepState, CompilePointRef, 0x10, 1},
    {"EndDraw", InDraw, Idle, nullptr, 0x00, 0},
    {"Call16", InIdle, KeepState, CompileJump, 0x16, 1},
    {"Bitmap", InIdle, KeepState, [](uint8_t) { CompileBitmap(); }, 0x18, 4},
    {"Palette", InIdle, KeepState, [](uint8_t) { CompilePalette(); }, 0x19, 1},
    {"Points", InIdle, KeepState, CompilePoints, 0x1A, 1},
    {"VecPoly", InIdle, KeepState, CompileVecPoly, 0x1D, HandlerCounts},
    {"TexPoly", InIdle, KeepState, CompilePlanePoly, 0x20, HandlerCounts},
    {"TexPoly7a", InIdle, KeepState, CompilePlanePoly, 0x7A, HandlerCounts},
    {"Return", InIdle, KeepState, PutOpcode, 0x22, 0},
    {"Call", InIdle, KeepState, CompileJump, 0x23, 1},
    {"VarRangeJump", InIdle, KeepState, [](uint8_t) { CompileVarRangeJump(); }, 0x24, 4},
    {"VecRangeJump", InIdle, KeepState, [](uint8_t) { CompileVecRangeJump(); }, 0x25, 5},
    {"SetVar", InIdle, KeepState, [](uint8_t) { CompileSetVar(); }, 0x26, 2},
    {"Link", InIdle, KeepState, [](uint8_t) { CompileLink(); }, 0x00, 1},
};

// The row of the command word, or null when the table does not know it. No
// keyword before the tag row begins with ':', so every word that does is a
// tag line.
const CommandRow* FindCommand(const char* word) {
    static const KeywordIndex index(Commands);
    return word[0] == ':' ? index.Find(":") : index.Find(word);
}

// Runs a row whose keyword is accepted in the current state.
void RunCommand(const CommandRow& row) {
    if (row.enters != KeepState) OpenCommand = static_cast<uint8_t>(row.enters);
    if (row.handler) row.handler(row.opcode);
    if (row.uses != HandlerCounts) CheckExtraWords(row.uses);
}


}  // namespace

int CompileObjectCommand() {
    if (LineHandler continuation = OpenContinuation()) {
        continuation();
        return 1;
    }
    const CommandRow* row = FindCommand(Token[0]);
    if (!row) return 0;
    if ((row->accepts & StateBit()) == 0)
        SyntaxError();
    else
        RunCommand(*row);
    return 1;
}

void SyntaxError() { FatalError("Syntax error %s", Token[0]); }

bool MissingParameter(std::initializer_list<const char*> labels, int first, int shift) {
    int token = first;
    for (const char* label : labels) {
        if (IsEmpty(Token[token])) {
            if (IsEmpty(label))
                FatalError("Syntax error : %s parameter %d missing", Token[0], token + shift);
            else
                FatalError("Syntax error : %s parameter %d (%s) missing", Token[0], token + shift, label);
            return true;
        }
        token += 1;
    }
    return false;
}

void PutOpcode(uint8_t opcode) {
    SeekOut(AbsPtr);
    PutByte(opcode);
    PutByte(0);
    AbsPtr += 2;
}

void PutOpcodeValue(uint8_t opcode, int16_t value) {
    SeekOut(AbsPtr);
    PutByte(opcode);
    PutByte(0);
    PutWord(static_cast<uint16_t>(value));
    AbsPtr += 4;
}

// Writes parameters first to first + 2 as 16-bit decimal values, read in
// order so that their warnings come in order too.
void PutTokenTriple(int first) {
    int16_t a = Dec16(Token[first]);
    int16_t b = Dec16(Token[first + 1]);
    int16_t c = Dec16(Token[first + 2]);
    PutTriple(a, b, c);
}

// <keyword> a b c: the opcode and three decimal 16-bit values, 8 bytes.
void CompileTriple(uint8_t opcode) {
    if (MissingParameter({"", "", ""})) return;
    SeekOut(AbsPtr);
    PutByte(opcode);
    PutByte(0);
    PutTokenTriple(1);
    AbsPtr += 8;
}

// <keyword> n: the opcode and a decimal point number, 4 bytes.
void CompilePointRef(uint8_t opcode) {
    if (MissingParameter({""})) return;
    PutOpcodeValue(opcode, Dec16(Token[1]));
}

// Stop: a single 0 byte.
void CompileStop() {
    SeekOut(AbsPtr);
    PutByte(0);
    AbsPtr += 1;
}
