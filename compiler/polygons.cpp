// Point lists, polygons, colours and the automatic surface vectors.
//
// A list command writes its header with a zero count and opens a list; its
// continuation lines append entries behind the header, and a line whose first
// word begins with "/" writes the count. Points and VecPoints lists also keep
// their points in the point table, and point-number lists their numbers in
// PolyPoint, so that a polygon in automatic mode can get its facing vector
// from its own points when its list closes.
#include <cmath>
#include <cstdint>

#include "records.h"
#include "vistac.h"

// The list heads are written field by field, in the order of their layouts.
static_assert(rec::PointList.first == rec::OpcodeWord.size && rec::PointList.count == rec::PointList.first + 2 &&
              rec::PointList.count + 2 == rec::PointList.head);
static_assert(rec::Poly.count == rec::OpcodeWord.size && rec::Poly.fields == rec::Poly.count + 2);
static_assert(rec::Poly.vecPolyVector == rec::Poly.fields + 6 && rec::Poly.vecPolyVector + 6 == rec::Poly.vecPolyHead);
static_assert(rec::Poly.planeDistance == rec::Poly.fields + 6 && rec::Poly.planeDistance + 4 == rec::Poly.planeHead);

namespace {

constexpr double VectorScale = 32767.0;         // a unit vector is 32767 long
constexpr uint32_t DistanceScale = 32767;       // distance units per unit
constexpr double ZeroSquares = 1e-7;            // below: the points span no plane

// The three 16-bit components of a vector or a point.
struct Triple {
    int16_t east;
    int16_t alt;
    int16_t north;
};

// Low 16 bits of a value, as a signed 16-bit number.
int16_t Wrap16(uint32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }


// "auto" or "-auto" in token 1: the vector mode `mode` or its opposite, else 0.
int16_t AutoMode(int16_t mode) {
    if (Same(Token[1], "auto")) return mode;
    if (Same(Token[1], "-auto")) return static_cast<int16_t>(-mode);
    return 0;
}

// Opens a list whose 16-bit count field is at `countPos`.
void OpenList(uint8_t opcode, int32_t countPos) {
    OpenCommand = opcode;
    OpenPtr = countPos;
    PointCount = 0;
    ListLength = 0;
}

// Entries of the open list so far; every list opens through OpenList.
uint64_t ListEntries() { return ListLength; }

// Counts one more entry of the open list; returns its index, from 0.
uint64_t CountEntry() {
    uint64_t index = ListEntries();
    ListLength = index + 1;
    PointCount = Wrap16(static_cast<uint32_t>(ListLength));  // the count field keeps 16 bits
    return index;
}

// Keeps point `index` of a Points or VecPoints list in the point table.
void StorePoint(uint64_t index, Triple point) {
    if (index >= MaxPoints) return;     // only the first 1000 points are kept
    PointEast[index] = point.east;
    PointAlt[index] = point.alt;
    PointNorth[index] = point.north;
}

// True on the closing line of a list: its first word begins with "/".
bool IsClosingLine() { return Token[0][0] == '/'; }

// Closes the open list: writes its count and, for point-number lists, the
// automatic vector.
void CloseList(bool setVector) {
    OpenCommand = 0;
    PatchWord(OpenPtr, static_cast<uint16_t>(PointCount));
    if (setVector) SetSurfaceVector();
    OpenPtr = 0;
    AutoVec = 0;
}

// A point definition must start with a number; codes above "9" (as signed
// characters) cannot, so the list was not closed.
bool MissingSlash() {
    if (static_cast<signed char>(Token[0][0]) <= '9') return false;
    FatalError("Syntax error : %s missing '/' after point def.", Token[0]);
    return true;
}

// Tokens 0, 1 and 2 as a 16-bit triple.
Triple FirstTriple() { return {Dec16(Token[0]), Dec16(Token[1]), Dec16(Token[2])}; }

// A letter starts a word that cannot be a point number.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// ---- Surface vectors ---------------------------------------------------------

// The point slot that a listed point number names, or -1 outside the table.
int PointSlot(int32_t number) {
    int16_t slot = Wrap16(static_cast<uint32_t>(number));
    return (slot >= 0 && slot < MaxPoints) ? slot : -1;
}

// Low 16 bits of the difference of a coordinate between two points.
uint16_t Delta(const int16_t* table, int from, int to) {
    return static_cast<uint16_t>(static_cast<uint16_t>(table[from]) - static_cast<uint16_t>(table[to]));
}

// Low 16 bits of a·b - c·d.
int16_t CrossTerm(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    return Wrap16(uint32_t{a} * b - uint32_t{c} * d);
}

// The cross product (P2 - P1) x (P0 - P1) in 16-bit wrapping arithmetic.
Triple RawVector(int p0, int p1, int p2) {
    uint16_t aE = Delta(PointEast, p0, p1), aA = Delta(PointAlt, p0, p1), aN = Delta(PointNorth, p0, p1);
    uint16_t bE = Delta(PointEast, p2, p1), bA = Delta(PointAlt, p2, p1), bN = Delta(PointNorth, p2, p1);
    return {CrossTerm(aN, bA, aA, bN), CrossTerm(aE, bN, aN, bE), CrossTerm(aA, bE, aE, bA)};
}

// The vector pointing the other way, in 16 bits.
Triple Negated(Triple v) {
    auto negate = [](int16_t c) { return Wrap16(0u - static_cast<uint16_t>(c)); };
    return {negate(v.east), negate(v.alt), negate(v.north)};
}

// Sum of the squares of the components, exact in double precision.
double SumOfSquares(Triple v) {
    double e = v.east, a = v.alt, n = v.north;
    return e * e + a * a + n * n;
}

// A component scaled to a unit vector of length 32767; the product comes
// first, so that a component whose true value is whole comes out exact.
int16_t ScaleComponent(int16_t component, double length) {
    return static_cast<int16_t>(std::trunc(component * VectorScale / length));
}

// The vector scaled to length 32767.
Triple Scaled(Triple v, double length) {
    return {ScaleComponent(v.east, length), ScaleComponent(v.alt, length), ScaleComponent(v.north, length)};
}

// Reports listed points outside the point table among the first `used`.
bool PointsInTable(uint64_t used) {
    for (uint64_t i = 0; i < used; ++i) {
        if (PointSlot(PolyPoint[i]) < 0) {
            FatalError("Point number out of range %d", static_cast<int>(Wrap16(static_cast<uint32_t>(PolyPoint[i]))));
            return false;
        }
    }
    return true;
}

// The mean of the listed points, each sum in 32 bits, truncated toward zero.
Triple Centre(uint64_t count) {
    int32_t east = 0, alt = 0, north = 0;
    for (uint64_t i = 0; i < count; ++i) {
        int slot = PointSlot(PolyPoint[i]);
        east += PointEast[slot];
        alt += PointAlt[slot];
        north += PointNorth[slot];
    }
    auto n = static_cast<int32_t>(count);
    return {static_cast<int16_t>(east / n), static_cast<int16_t>(alt / n), static_cast<int16_t>(north / n)};
}

// Distance field of a plane polygon: the plane's distance from the origin,
// its whole part times 32767 in 32-bit arithmetic. |D| / sqrt(S) is exact
// whenever the true distance is whole.
int32_t PlaneDistance(Triple raw, int p0, double length) {
    double e = raw.east, a = raw.alt, n = raw.north;
    double offset = -(e * PointEast[p0] + a * PointAlt[p0] + n * PointNorth[p0]);
    double distance = std::fabs(offset) / length;
    auto whole = static_cast<uint32_t>(std::trunc(distance));
    return static_cast<int32_t>(whole * DistanceScale);
}

// VecPoly in automatic mode: centre and vector of the listed points.
void SetVecPolyVector(Triple oriented, double length, uint64_t count) {
    Triple v = Scaled(oriented, length);
    Triple c = Centre(count);
    Echo("\rLine %ld : Vector Set -- %ddE, %ddA, %ddN ; %dvE, %dvA, %dvN\r\n", static_cast<long>(LineNum),
        c.east, c.alt, c.north, v.east, v.alt, v.north);
    SeekOut(OpenPtr + (rec::Poly.fields - rec::Poly.count));   // the vector behind the count
    PutTriple(c.east, c.alt, c.north);
    PutTriple(v.east, v.alt, v.north);
}

// Plane polygon in automatic mode: vector and distance of the plane.
void SetPlaneVector(Triple raw, Triple oriented, double length, int p0) {
    Triple v = Scaled(oriented, length);
    int32_t dist = PlaneDistance(raw, p0, length);
    Echo("\rLine %ld : Vector Set -- %dvE, %dvA, %dvN ; Dist = %ld\r\n", static_cast<long>(LineNum), v.east,
        v.alt, v.north, static_cast<long>(dist));
    SeekOut(OpenPtr + (rec::Poly.fields - rec::Poly.count));   // the vector behind the count
    PutTriple(v.east, v.alt, v.north);
    PutLong(dist);
}

}  // namespace

// ---- Header lines ------------------------------------------------------------

// Points <first #>, VecPoints <first #>: the 6-byte point-list header.
void CompilePoints(uint8_t opcode) {
    if (MissingParameter({"first point #"})) return;
    int16_t first = Dec16(Token[1]);
    OpenList(opcode, AbsPtr + rec::PointList.count);
    BeginRecord();
    PutOpcode(opcode);
    PutWord(static_cast<uint16_t>(first));
    PutWord(0);
    EndRecord(rec::PointList.head);
}

// VecPoly dE dA dN vE vA vN, or VecPoly auto / -auto: the 16-byte header.
void CompileVecPoly(uint8_t opcode) {
    if (MissingParameter({"delta E"})) return;
    Triple centre{0, 0, 0}, vector{0, 0, 0};
    int16_t mode = AutoMode(1);
    CheckExtraWords(mode == 0 ? 6 : 1);
    if (mode == 0) {
        if (MissingParameter({"delta A", "delta N", "vector E", "vector A", "vector N"}, 2, 0)) return;
        centre = {Dec16(Token[1]), Dec16(Token[2]), Dec16(Token[3])};
        vector = {Dec16(Token[4]), Dec16(Token[5]), Dec16(Token[6])};
    }
    AutoVec = mode;
    OpenList(opcode, AbsPtr + rec::Poly.count);
    BeginRecord();
    PutOpcode(opcode);
    PutWord(0);
    PutTriple(centre.east, centre.alt, centre.north);
    PutTriple(vector.east, vector.alt, vector.north);
    EndRecord(rec::Poly.vecPolyHead);
}

// TexPoly, TexPoly7a, ShadedPoly, 3DPoly: vE vA vN dist, or auto / -auto:
// the 14-byte plane-polygon header.
void CompilePlanePoly(uint8_t opcode) {
    if (MissingParameter({"delta E"})) return;
    Triple vector{0, 0, 0};
    int32_t distance = 0;
    int16_t mode = AutoMode(2);
    CheckExtraWords(mode == 0 ? 4 : 1);
    if (mode == 0) {
        if (MissingParameter({"delta A", "delta N", "distance"}, 2, 0)) return;
        vector = {Dec16(Token[1]), Dec16(Token[2]), Dec16(Token[3])};
        distance = DecValue(Token[4]);
    }
    AutoVec = mode;
    OpenPlaneList(opcode, vector.east, vector.alt, vector.north, distance);
}

void OpenPlaneList(uint8_t opcode, int16_t east, int16_t alt, int16_t north, int32_t distance) {
    OpenList(opcode, AbsPtr + rec::Poly.count);
    BeginRecord();
    PutOpcode(opcode);
    PutWord(0);
    PutTriple(east, alt, north);
    PutLong(distance);
    EndRecord(rec::Poly.planeHead);
}

// ShadedColor, LineColor, SurfaceColor: one decimal word (low byte, high
// byte) or two hexadecimal words (low 8 bits of each).
void CompileColor(uint8_t opcode) {
    if (MissingParameter({"Color Value 1"})) return;
    uint8_t first, second;
    if (IsEmpty(Token[2])) {
        auto value = static_cast<uint16_t>(Dec16(Token[1]));
        first = static_cast<uint8_t>(value);
        second = static_cast<uint8_t>(value >> 8);
    } else {
        first = static_cast<uint8_t>(HexValue(Token[1]));   // a word that is not hex gives 0
        second = static_cast<uint8_t>(HexValue(Token[2]));
    }
    BeginRecord();
    PutOpcode(opcode);
    PutByte(first);
    PutByte(second);
    EndRecord(rec::Color.size);
}

// ---- Continuation lines --------------------------------------------------------

// A line of a Points list: East, altitude, North, or the closing line.
void CompilePointLine() {
    if (IsClosingLine()) {
        CloseList(false);
        return;
    }
    if (MissingParameter({"delta Alt", "delta North"}, 1, 1) || MissingSlash()) return;
    CheckExtraLineWords(3, "a Points line");
    Triple point = FirstTriple();
    BeginRecord();
    PutTriple(point.east, point.alt, point.north);
    StorePoint(CountEntry(), point);
    EndRecord(rec::PointList.pointEntry);
}

// A line of a VecPoints list: a point and its vector, or the closing line.
void CompileVecPointLine() {
    if (IsClosingLine()) {
        CloseList(false);
        return;
    }
    if (MissingParameter({"delta Alt", "delta North", "vector East", "vector Alt", "vector North"}, 1, 1) ||
        MissingSlash())
        return;
    CheckExtraLineWords(6, "a VecPoints line");
    Triple point = FirstTriple();
    BeginRecord();
    PutTriple(point.east, point.alt, point.north);
    PutTokenTriple(3);
    StorePoint(CountEntry(), point);
    EndRecord(rec::PointList.vecPointEntry);
}

// A line of a TexPoly or TexPoly7a list: point number, bitmap X and Y, or
// the closing line, which computes no vector.
void CompileTexPointLine() {
    if (IsClosingLine()) {
        CloseList(false);
        return;
    }
    if (MissingParameter({"Bitmap X", "Bitmap Y"}, 1, 1) || MissingSlash()) return;
    CheckExtraLineWords(3, "a TexPoly line");
    Triple entry = FirstTriple();
    BeginRecord();
    PutTriple(entry.east, entry.alt, entry.north);
    CountEntry();
    EndRecord(rec::Poly.texPointEntry);
}

// A line of point numbers of a VecPoly, ShadedPoly, 3DPoly or TextureWindow
// list, or the closing line, which sets the automatic vector.
void CompilePolyLine() {
    if (IsClosingLine()) {
        CloseList(true);
        return;
    }
    for (int i = 0; i < MaxTokens && !IsEmpty(Token[i]); ++i) {
        if (IsLetter(Token[i][0])) {
            FatalError("Syntax error : %s missing '/' after point list.", Token[0]);
            return;
        }
        int16_t number = Dec16(Token[i]);
        BeginRecord();
        PutWord(static_cast<uint16_t>(number));
        EndRecord(rec::Poly.pointNumberEntry);
        uint64_t index = CountEntry();
        if (index < MaxPoints) PolyPoint[index] = number;  // only the first 1000 are kept
    }
}

// ---- Automatic vectors -----------------------------------------------------------

// On the closing line of a polygon in automatic mode: computes its vector
// (and centre or distance) from the point table, prints and patches them.
// Checks, in order: fewer than 3 points (warning), a VecPoly of more points
// than the table holds, point numbers outside the table, no plane.
void SetSurfaceVector() {
    if (AutoVec == 0) return;
    uint64_t count = ListEntries();
    if (count < 3) {
        LineError("Warning : unable to set vector -- less than 3 points");
        return;
    }
    bool vecPoly = (AutoVec == 1 || AutoVec == -1);
    if (vecPoly && count > MaxPoints) {
        FatalError("Too many points");
        return;
    }
    if (!PointsInTable(vecPoly ? count : 3)) return;
    int p0 = PointSlot(PolyPoint[0]), p1 = PointSlot(PolyPoint[1]), p2 = PointSlot(PolyPoint[2]);
    Triple raw = RawVector(p0, p1, p2);
    Triple oriented = AutoVec < 0 ? Negated(raw) : raw;
    double squares = SumOfSquares(oriented);
    if (squares < ZeroSquares) {        // the points lie in one line
        FatalError("Math error : Plane coefficient = 0.");
        return;
    }
    if (vecPoly)
        SetVecPolyVector(oriented, std::sqrt(squares), count);
    else
        SetPlaneVector(raw, oriented, std::sqrt(squares), p0);
}
