// The global compiler state, in one place, and its reset to program start.
#include <cstring>

#include "vistac.h"

char buf[LineSize];
const char* Token[MaxTokens];
int TokensFilled = 0;
uint32_t CommandHash = 0;
int16_t SecNum = -1;
int32_t AbsPtr = 0;
int32_t LineNum = 0;
int16_t Fail = 0;
int32_t SecPtr = 0;

int16_t RangeList = 0;
int16_t RangeNum = 0;
RangeBand RangeBands[MaxRanges];
int16_t LastRange = 0;
int16_t InRange = 0;
int32_t RangePtr[MaxRanges];

uint8_t OpenCommand = 0;
int32_t OpenPtr = 0;
int16_t PointCount = 0;
uint64_t ListLength = 0;
int16_t AutoVec = 0;
double OpenHeading = 0;
int16_t PointEast[MaxPoints];
int16_t PointAlt[MaxPoints];
int16_t PointNorth[MaxPoints];
int32_t PolyPoint[MaxPoints];

int32_t JumpPtr[MaxJumps];
int16_t JumpOff[MaxJumps];
char JumpID[MaxJumps][JumpTagSize];
int32_t JumpLine[MaxJumps];
uint64_t JumpWaiting[JumpBuckets][2];
uint64_t JumpFree[2];

int32_t SetupPtr = 0;

HeaderBounds Bounds;
CompileOptions Options;
std::string SourceName;

// Every slot points at an empty word; the words of a line point into the
// source block.
void ResetLine() {
    std::memset(buf, 0, sizeof buf);
    for (const char*& word : Token) word = "";
    TokensFilled = 0;
    CommandHash = 0;
}

void ResetRun() {
    SecNum = -1;
    AbsPtr = 0;
    LineNum = 0;
    Fail = 0;
    SecPtr = 0;
}

void ResetRanges() {
    RangeList = 0;
    RangeNum = 0;
    LastRange = 0;
    InRange = 0;
    std::memset(RangePtr, 0, sizeof RangePtr);
    for (RangeBand& band : RangeBands) band = RangeBand{};
}

void ResetOpenCommand() {
    OpenCommand = 0;
    OpenPtr = 0;
    PointCount = 0;
    ListLength = 0;
    AutoVec = 0;
    OpenHeading = 0;
}

void ResetPointTable() {
    std::memset(PointEast, 0, sizeof PointEast);
    std::memset(PointAlt, 0, sizeof PointAlt);
    std::memset(PointNorth, 0, sizeof PointNorth);
    std::memset(PolyPoint, 0, sizeof PolyPoint);
}

void ResetAreaAndBounds() {
    SetupPtr = 0;
    Bounds = HeaderBounds();
}

// Puts every global back to its value at program start, so that one process
// can compile many sources one after another. The options stay: they are set
// for the run before it starts.
void ResetCompiler() {
    ResetLine();
    ResetRun();
    ResetRanges();
    ResetOpenCommand();
    ResetPointTable();
    ResetJumpTable();
    ResetAreaAndBounds();
    ResetConsole();
    ForgetCompiledFiles();
}
