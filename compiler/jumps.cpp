// Jump tags and the commands that jump to them. Every jump is forward: the
// record is written with a zero distance and a reference waits in a table of
// MaxJumps slots until its tag line patches the distance in.
#include <algorithm>
#include <cstring>
#include <string>

#include "records.h"
#include "vistac.h"

// A FarJump is the opcode byte, the position, the range byte and the distance.
static_assert(rec::FarJump.lat == 1 &&
              rec::FarJump.lon == rec::FarJump.lat + rec::UnitLength(rec::LatUnits, rec::FarJump.latUnit) &&
              rec::FarJump.range == rec::FarJump.lon + rec::UnitLength(rec::LonUnits, rec::FarJump.lonUnit) &&
              rec::FarJump.distance == rec::FarJump.range + 1 && rec::FarJump.distance + 2 == rec::FarJump.size);

namespace {

constexpr uint32_t MaxDistance = 65535; // the field has 16 bits
constexpr size_t MaxTagLength = JumpTagSize - 1;


// Reports a tag that lacks its ':' or is too long for a slot; true if bad.
bool BadTag(const char* tag) {
    if (tag[0] != ':') {
        FatalError("Invalid jump tag %s : missing ':'", tag);
        return true;
    }
    if (std::strlen(tag) > MaxTagLength) {
        FatalError("Invalid jump tag %s : too long", tag);
        return true;
    }
    return false;
}

// The first free slot of the reference table, or -1 when all are taken.
int FindFreeSlot() {
    if (JumpFree[0] != 0) return __builtin_ctzll(JumpFree[0]);
    if (JumpFree[1] != 0) return 64 + __builtin_ctzll(JumpFree[1]);
    return -1;
}

void MarkSlot(int slot, bool free) {
    uint64_t bit = uint64_t{1} << (slot % 64);
    if (free)
        JumpFree[slot / 64] |= bit;
    else
        JumpFree[slot / 64] &= ~bit;
}

// The slots of the references that wait in a tag's bucket, one bit each.
uint64_t* WaitingOf(const char* tag) {
    uint32_t hash = 2166136261u;                // FNV-1a over the tag's characters
    for (; *tag; ++tag) hash = (hash ^ static_cast<uint8_t>(*tag)) * 16777619u;
    return JumpWaiting[hash % JumpBuckets];
}

// Puts a taken slot into its tag's bucket: one bit, whatever waits there.
void AddToBucket(int slot, const char* tag) { WaitingOf(tag)[slot / 64] |= uint64_t{1} << (slot % 64); }

// Empties a slot of the reference table, which waits in `waiting`.
void ClearSlot(int slot, uint64_t* waiting) {
    waiting[slot / 64] &= ~(uint64_t{1} << (slot % 64));
    JumpPtr[slot] = 0;
    JumpOff[slot] = 0;
    JumpLine[slot] = 0;
    JumpID[slot][0] = '\0';
    MarkSlot(slot, true);
}

// Reports the first of the four FarJump parameters that is missing.
void CheckFarJumpParameters() {
    static const char* const missing[] = {
        "Arguement 1 (Lat.)missing %s",
        "Arguement 2 (Lon.)missing %s",
        "Arguement 3 (Range)missing %s",
        "Arguement 4 (jump target)missing %s",
    };
    if (int i = FirstMissingParameter(1, 4)) FatalError(missing[i - 1], Token[0]);
}

// Writes a 12-byte FarJump record: opcode, position, range byte and the
// reference to the tag in parameter 4. A rejected position leaves its field 0.
void PutFarJump(uint8_t opcode, uint8_t rangeByte) {
    static const uint8_t blank[rec::FarJump.size - 1] = {};
    BeginRecord();
    PutByte(opcode);
    PutBytes(blank, sizeof blank);
    SeekOut(AbsPtr + rec::FarJump.lat);
    WriteLat(Token[1], rec::FarJump.latUnit);
    CheckPlacement(Token[1], Token[2]);
    SeekOut(AbsPtr + rec::FarJump.lon);
    WriteLon(Token[2], rec::FarJump.lonUnit);
    SeekOut(AbsPtr + rec::FarJump.range);
    PutByte(rangeByte);
    AddJumpRef(AbsPtr, rec::FarJump.distance, Token[4]);
    EndRecord(rec::FarJump.size);
}


}  // namespace

void AddJumpRef(int32_t position, int16_t offset, const char* tag) {
    if (BadTag(tag)) return;
    int slot = FindFreeSlot();
    if (slot < 0) {
        FatalError("Jump stack full.");
        return;
    }
    JumpPtr[slot] = position;
    JumpOff[slot] = offset;
    JumpLine[slot] = LineNum;
    std::memcpy(JumpID[slot], tag, std::strlen(tag) + 1);  // fits: checked above
    MarkSlot(slot, false);
    AddToBucket(slot, tag);
}

static_assert(MaxJumps > 64 && MaxJumps <= 128, "JumpFree holds 128 slots, the last word partly");

void ResetJumpTable() {
    std::memset(JumpPtr, 0, sizeof JumpPtr);
    std::memset(JumpOff, 0, sizeof JumpOff);
    std::memset(JumpID, 0, sizeof JumpID);
    std::memset(JumpLine, 0, sizeof JumpLine);
    std::memset(JumpWaiting, 0, sizeof JumpWaiting);
    JumpFree[0] = ~uint64_t{0};
    JumpFree[1] = (uint64_t{1} << (MaxJumps - 64)) - 1;
}

void DefineJumpTag(const char* tag) {
    EchoJumpTag(tag);
    if (BadTag(tag)) return;
    bool found = false;
    uint64_t* waiting = WaitingOf(tag);
    for (int word = 0; word < 2; ++word) {
        // Lowest slot first: the order in which the references are resolved.
        for (uint64_t bits = waiting[word]; bits != 0; bits &= bits - 1) {
            int i = word * 64 + __builtin_ctzll(bits);
            if (!Same(JumpID[i], tag)) continue;
            uint32_t distance = static_cast<uint32_t>(AbsPtr) - static_cast<uint32_t>(JumpPtr[i]);
            if (distance > MaxDistance) {
                FatalError("Jump too far.");
                return;
            }
            PatchWord(JumpPtr[i] + JumpOff[i], static_cast<uint16_t>(distance));
            ClearSlot(i, waiting);
            found = true;
        }
    }
    if (!found) FatalError("Jump tag not found");
}

// A reference whose tag never came keeps its 0 distance, which would make
// its record lead to itself: each one is reported, in the order the
// references were made (one command names one tag, so that is line order).
void ReportUndefinedJumps() {
    int waiting[MaxJumps];
    int count = 0;
    for (int i = 0; i < MaxJumps; ++i)
        if (JumpPtr[i] != 0) waiting[count++] = i;
    std::stable_sort(waiting, waiting + count, [](int a, int b) { return JumpLine[a] < JumpLine[b]; });
    for (int n = 0; n < count; ++n)
        ErrorAtLine(JumpLine[waiting[n]], "Jump tag %s never defined", JumpID[waiting[n]]);
}

// Jump, Call16, Call and the other calls: the opcode and a distance, 4 bytes.
void CompileJump(uint8_t opcode) {
    if (IsEmpty(Token[1])) {
        FatalError("Syntax error : %s parameter 1 missing", Token[0]);
        return;
    }
    BeginRecord();
    PutJumpHead(opcode, Token[1]);
    EndRecord(rec::Jump.size);
}

// FarJump <lat> <lon> <km> <tag>: the opcode follows from the range, and the
// range byte is half of it. After a range error the record is still written,
// with the opcode of its class and the halved range, and the run stops.
void CompileFarJump() {
    CheckFarJumpParameters();
    int16_t range = Dec16(Token[3]);
    if (range > rec::MaxFarRange)
        FatalError("Range too large %s", Token[0]);
    else if (range == 0)
        FatalError("Range 0km %s", Token[0]);
    else if (range < 0)
        Warn(Trap::NegativeRange, Token[0], Token[3]);
    else if (range % rec::FarJumpKmPerUnit != 0)   // the range byte holds half of it
        Warn(Trap::OddRange, Token[0], Token[3],
             std::to_string(range / rec::FarJumpKmPerUnit * rec::FarJumpKmPerUnit).c_str());
    PutFarJump(rec::FarJumpOpcode(range), static_cast<uint8_t>(range / rec::FarJumpKmPerUnit));
}

// FarJump05, FarJump08, FarJump0B: a fixed opcode and a hexadecimal range byte.
void CompileFarJumpFixed(uint8_t opcode) {
    CheckFarJumpParameters();
    PutFarJump(opcode, static_cast<uint8_t>(HexValue(Token[3])));
}
