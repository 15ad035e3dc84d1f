// The encoders of latitudes, longitudes, altitudes and angles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "harness.h"
#include "records.h"

namespace {

using Encoder = int (*)(const char* text, const char* unit);

// WriteDeg in the shape of the other encoders; it takes no unit code.
int Deg(const char* text, const char*) { return WriteDeg(text); }

// What one encoder call returned, wrote and printed.
struct Encoded {
    // The encoder's own return value: the number of bytes written, or -1 when it refuses the text
    // or the unit code.
    int result = 0;
    Bytes bytes;
    std::string console;
    // Fail as it stands after the call: 1 when the error must stop the run, 0 after a mere warning
    // or an error that lets it go on.
    int16_t fail = 0;
    int32_t absPtr = 0;
};

// A non-zero start value for AbsPtr. The tests expect it back unchanged after a call, so an
// encoder that moved or cleared AbsPtr would show.
constexpr int32_t UntouchedPtr = 4321;

// Calls an encoder as line 7 on a fresh output file.
Encoded Encode(Encoder encode, const std::string& text, const char* unit) {
    ResetCompiler();
    std::string path = TempPath("field.bin");
    EXPECT_TRUE(OpenOutput(path.c_str()));
    LineNum = 7;
    AbsPtr = UntouchedPtr;
    Encoded run;
    // The sink points into a local variable, so it has to be cleared before this function returns;
    // a later message would otherwise be written through a dangling pointer.
    ConsoleSink = &run.console;
    run.result = encode(text.c_str(), unit);
    ConsoleSink = nullptr;
    // The output is closed before it is read back, so that the file holds everything the encoder
    // wrote.
    EXPECT_TRUE(CloseOutput());
    run.bytes = ReadFile(path);
    run.fail = Fail;
    run.absPtr = AbsPtr;
    return run;
}

// Leading zeros lengthen a text without changing its value, which lets the tests probe the length
// limit alone: 96 zeros and "45d" make 99 characters and are accepted, 97 zeros make 100 and are
// refused.
std::string Zeros(size_t count) { return std::string(count, '0'); }

// A header bound and the four bytes it leaves at its offset.
struct BoundCase {
    std::string line;
    size_t offset;
    const char* bytes;
};

// Latitude fields are signed, low byte first, and cut toward zero. 90d leaves 55 9D 98 00, which
// is 0x989D55 or 10001749; 45d leaves 0x4C4EAA or 5000874, half of that without its fraction. A
// southern bound is the negated northern one: 45d30mN gives 0x004D27B8 and 45d30mS gives
// 0xFFB2D848.
TEST(EncoderHeader, BoundsWriteLatLmAndLonDu) {
    // Longitudes spread the circle over the unsigned 32-bit range, and W subtracts from 360
    // degrees. So 122d30mW is 237.5 degrees, or 237.5 / 360 * 2^32 = 2833485368.9, cut to
    // 0xA8E38E38. For the same reason 0dW becomes the full circle, FF FF FF FF, while 360dW
    // becomes 0.
    const std::vector<BoundCase> cases = {
        {"MaxNorth 45d30mN", 2, "B8 27 4D 00"},
        {"MinNorth 45d30mS", 6, "48 D8 B2 FF"},
        {"MaxNorth 90d", 2, "55 9D 98 00"},
        {"MaxNorth 30m", 2, "0D D9 00 00"},          // the value starts at 0
        {"MinNorth 10d20d", 6, "13 EA 21 00"},       // the last "d" replaces
        {"MinNorth 20d", 6, "13 EA 21 00"},
        {"MaxNorth 4S5d", 2, "56 B1 B3 FF"},         // a letter inside a number
        {"MaxNorth 45dSN", 2, "AA 4E 4C 00"},        // the last letter counts
        {"MaxNorth 12.5.7d", 2, "4B 32 15 00"},      // up to the second point
        {"MaxNorth 12.5d", 2, "4B 32 15 00"},
        {"MaxNorth " + Zeros(96) + "45d", 2, "AA 4E 4C 00"},   // 99 characters
        {"MaxEast 180d", 10, "FF FF FF 7F"},
        {"MinEast 90d", 14, "FF FF FF 3F"},
        {"MaxEast 122d30mW", 10, "38 8E E3 A8"},     // 237.5 degrees east
        {"MaxEast 34d50m9.031s", 10, "E6 AB C5 18"},  // one short in double
        {"MaxEast 360d", 10, "FF FF FF FF"},
        {"MinEast 0dW", 14, "FF FF FF FF"},
        {"MinEast 360dW", 14, "00 00 00 00"},
    };
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(c.line);
        Output run = CompileText(c.line + "\n");
        EXPECT_EQ(run.console, NormalStop);
        EXPECT_BYTES(run.At(c.offset, 4), c.bytes);
        // A source of header bounds alone must end where the body would start: the bound goes into
        // the header and adds no record after it.
        EXPECT_EQ(run.bytes.size(), BodyStart());
    }
}

// Each bound is first set to a real value and then given again without a letter, so the zeros
// prove that the second statement overwrites the field and doesn't just leave it alone. The 12
// bytes from offset 2 are MaxNorth, MinNorth, which this source never sets, and MaxEast.
TEST(EncoderHeader, DigitsWithoutLetterEncodeZero) {
    Output run = CompileText("MaxNorth 45d\nMaxNorth 12\nMaxEast 90d\nMaxEast 12\n");
    EXPECT_EQ(run.console, NormalStop);
    EXPECT_BYTES(run.At(2, 12), "00 00 00 00 00 00 00 00 00 00 00 00");
}

// A rejected bound: its message, then the run stops after the line.
// A header bound that the statement refuses, with the message it gives.
struct RejectedCase {
    const char* statement;
    std::string text;
    const char* message;
};

TEST(EncoderHeader, RejectedBoundIsFatalAndWritesNothing) {
    // 100 characters, one more than the longest text accepted. The value itself, 45 degrees, would
    // be valid, so only the length can cause the refusal.
    const std::string tooLong = Zeros(97) + "45d";
    const std::vector<RejectedCase> cases = {
        {"MaxNorth", "45D", "Unknown Lat. format"},
        {"MaxNorth", "45dn", "Unknown Lat. format"},
        {"MaxNorth", "-45d", "Unknown Lat. format"},
        {"MaxNorth", "45d30mE", "Unknown Lat. format"},
        {"MaxNorth", "d", "Unknown Lat. format"},
        {"MaxNorth", "45dm", "Unknown Lat. format"},
        {"MaxNorth", "90d0m1s", "Lat. value too large"},
        {"MaxNorth", "91dS", "Lat. value too large"},
        {"MaxNorth", tooLong, "Too Long Lat. Unit"},
        {"MinEast", "45dN", "Unknown Lon. format"},
        {"MinEast", "45de", "Unknown Lon. format"},
        {"MinEast", "s", "Unknown Lon. format"},
        {"MinEast", "360d0m1s", "Lon. value too large"},
        {"MinEast", "361dW", "Lon. value too large"},
        {"MinEast", tooLong, "Too Long Lon. Unit"},
    };
    for (const RejectedCase& c : cases) {
        std::string line = std::string(c.statement) + " " + c.text;
        SCOPED_TRACE(line);
        Output run = CompileText(line + "\nID 1\n");
        EXPECT_EQ(run.console, FatalAt(1, std::string(c.message) + " " + c.text));
        // The 18 bytes reach to the end of the last bound: the four bounds lie at offsets 2, 6, 10
        // and 14 with four bytes each.
        EXPECT_EQ(run.At(0, 18), Bytes(18, 0));
    }
}

// One encoder call with the bytes it must write.
struct FieldCase {
    Encoder encode;
    std::string text;
    const char* unit;
    const char* bytes;
    std::string warning;                // printed without stopping, or ""
};

// The 45d rows show how the latitude units relate: Iu holds 0x262755 = 2500437, half of the Lm
// value 5000874, in three bytes; I2 keeps the upper two of those; Mu puts two zero bytes below the
// Lm value. For altitudes Iu counts metres, Du 256ths and Mu 65536ths, so 100m gives 0x64, 0x6400
// and 0x640000. 70000m keeps only its low 16 bits of metres: 70000 - 65536 = 4464 = 0x1170.
TEST(EncoderFields, UnitCodesWriteTheirFields) {
    // A degree is just under 65536 / 360 angle units, so 90 is cut to 16383 = 0x3FFF. 360.005
    // comes to about 65536.9, is cut to 65536 and stored as 0 without a warning; 360.0055 comes to
    // just over 65537, is stored as 1 and does warn. -90 warns too, and stores -16383 as 0xC001.
    const std::vector<FieldCase> cases = {
        {WriteLat, "45d", "Iu", "55 27 26", ""},
        {WriteLat, "45d", "I2", "27 26", ""},
        {WriteLat, "45d", "Mu", "00 00 AA 4E 4C 00", ""},
        {WriteLat, "45dS", "Iu", "AB D8 D9", ""},
        {WriteLat, "45dS", "I2", "D8 D9", ""},
        {WriteLat, "47d36m12.5sN", "Du", "1E 6C 5C 28", ""},
        {WriteLat, "45d30mN", "Lm", "B8 27 4D 00", ""},
        {WriteLat, "18d13m45s", "Du", "B2 AC 74 0F", ""},  // one more than in double
        {WriteLon, "180d", "Iu", "FF FF 7F", ""},
        {WriteLon, "180d", "I2", "FF 7F", ""},
        {WriteLon, "90d", "Lm", "FF FF FF 3F", ""},
        {WriteLon, "360d", "Iu", "FF FF FF", ""},
        {WriteLon, "0dW", "I2", "FF FF", ""},
        {WriteLon, "0dW", "Mu", "FF FF FF FF FF FF", ""},
        {WriteLon, "360d", "Mu", "FF FF FF FF FF FF", ""},
        {WriteLon, "8d30mE", "Mu", "00 00 B6 60 0B 06", ""},
        {WriteAlt, "100m", "Iu", "64 00", ""},
        {WriteAlt, "100m", "Du", "00 64 00 00", ""},
        {WriteAlt, "100m", "Mu", "00 00 64 00", ""},
        {WriteAlt, "100f", "Mu", "FF FF 1D 00", ""},  // just short of 30 metres
        {WriteAlt, "10m1f", "Mu", "CC 4C 0A 00", ""},
        {WriteAlt, "12", "Mu", "00 00 0C 00", ""},    // a plain number is metres
        {WriteAlt, "0m5", "Mu", "00 00 05 00", ""},   // the sum was still 0
        {WriteAlt, "12m7", "Mu", "00 00 0C 00", ""},  // ignored after a sum
        {WriteAlt, "70000m", "Iu", "70 11", ""},      // low 32 bits of the sum
        {WriteAlt, "70000m", "Mu", "00 00 70 11", ""},
        {WriteAlt, std::string("1") + Zeros(97) + "m", "Mu", "FF FF FF FF", ""},  // saturates
        {Deg, "90", "", "FF 3F", ""},
        {Deg, "360", "", "FF FF", ""},
        {Deg, "45.5", "", "5B 20", ""},
        {Deg, " 12.5e1x", "", "E3 58", ""},
        {Deg, "360.005", "", "00 00", ""},
        {Deg, "abc", "", "00 00", ""},
        {Deg, "0x10", "", "00 00", ""},              // decimal only
        {Deg, "-90", "", "01 C0", "Too Large Degree value -90"},
        {Deg, "361", "", "B6 00", "Too Large Degree value 361"},
        {Deg, "360.0055", "", "01 00", "Too Large Degree value 360.0055"},
        {Deg, "23592961", "", "B6 00", "Too Large Degree value 23592961"},  // wraps
        {Deg, "1e999", "", "FF FF", "Too Large Degree value 1e999"},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.text + " " + c.unit);
        Encoded run = Encode(c.encode, c.text, c.unit);
        EXPECT_BYTES(run.bytes, c.bytes);
        // The return value has to match the bytes in the file, also for the angles that print a
        // warning.
        EXPECT_EQ(run.result, static_cast<int>(run.bytes.size()));
        EXPECT_EQ(run.console, c.warning.empty() ? "" : "\rError at Line 7 : " + c.warning + "\r\n");
        EXPECT_EQ(run.fail, 0);
        EXPECT_EQ(run.absPtr, UntouchedPtr);
    }
}

// One rejected encoder call: the message and whether it stops the run.
struct ErrorCase {
    Encoder encode;
    std::string text;
    const char* unit;
    const char* message;
    int16_t fail;
};

// Refused latitudes and longitudes set Fail, while refused altitudes and angles leave it at 0; all
// of them return -1 and print the text they were given.
TEST(EncoderFields, ErrorsWriteNothing) {
    const std::string tooLong = Zeros(97) + "45d";
    const std::vector<ErrorCase> cases = {
        {WriteLat, "45d", "Xu", "WriteLat internal error", 1},
        {WriteLat, "45d", "iu", "WriteLat internal error", 1},
        {WriteLat, "45D", "Xu", "Unknown Lat. format", 1},     // the text first
        {WriteLat, tooLong, "Xu", "Too Long Lat. Unit", 1},
        {WriteLon, "45d", "Mu ", "WriteLon internal error", 1},
        {WriteLon, tooLong, "Du", "Too Long Lon. Unit", 1},
        {WriteAlt, "100m", "I2", "WriteLon internal error", 0},
        {WriteAlt, "100m", "Lm", "WriteLon internal error", 0},
        {WriteAlt, "12.5m", "Mu", "Unknown Alt. format", 0},
        {WriteAlt, "-5m", "Mu", "Unknown Alt. format", 0},
        {WriteAlt, "5M", "Mu", "Unknown Alt. format", 0},
        {WriteAlt, "5mf", "Mu", "Unknown Alt. format", 0},
        {WriteAlt, "m", "Mu", "Unknown Alt. format", 0},
        {WriteAlt, Zeros(97) + "12m", "Mu", "Too Long Lon. Unit", 0},
        {Deg, Zeros(98) + "90", "", "Too Long Deg. Unit", 0},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.text + " " + c.unit);
        Encoded run = Encode(c.encode, c.text, c.unit);
        EXPECT_EQ(run.result, -1);
        EXPECT_TRUE(run.bytes.empty());
        EXPECT_EQ(run.console, "\rError at Line 7 : " + std::string(c.message) + " " + c.text + "\r\n");
        EXPECT_EQ(run.fail, c.fail);
        EXPECT_EQ(run.absPtr, UntouchedPtr);
    }
}

// Each text here is 99 characters long, 96 zeros with three characters or 97 with two. One more
// zero gives the refused lengths of ErrorsWriteNothing.
TEST(EncoderFields, LongestTextsAreAccepted) {
    EXPECT_BYTES(Encode(WriteAlt, Zeros(96) + "12m", "Iu").bytes, "0C 00");
    EXPECT_BYTES(Encode(Deg, Zeros(97) + "90", "").bytes, "FF 3F");
    EXPECT_BYTES(Encode(WriteLon, Zeros(96) + "90d", "Du").bytes, "FF FF FF 3F");
}

TEST(EncoderFields, ConsecutiveCallsFillConsecutiveFields) {
    ResetCompiler();
    std::string path = TempPath("record.bin");
    ASSERT_TRUE(OpenOutput(path.c_str()));
    std::string console;
    ConsoleSink = &console;
    // Starting at offset 2 shows that the encoders write at the current output position. The
    // skipped bytes read back as the two leading zeros of the expected record.
    SeekOut(2);
    EXPECT_EQ(WriteLat("45d", "Mu"), 6);
    EXPECT_EQ(WriteLon("8d30mE", "Mu"), 6);
    EXPECT_EQ(WriteAlt("100m", "Mu"), 4);
    // The refused latitude must leave the output position alone: the angle's FF 3F follows
    // directly on the altitude, and the file ends at 2 + 6 + 6 + 4 + 2 = 20 bytes.
    EXPECT_EQ(WriteLat("45D", "Mu"), -1);            // moves nothing
    EXPECT_EQ(WriteDeg("90"), 2);
    ConsoleSink = nullptr;
    ASSERT_TRUE(CloseOutput());
    EXPECT_EQ(console, "\rError at Line 0 : Unknown Lat. format 45D\r\n");
    EXPECT_BYTES(ReadFile(path),
                 "00 00  00 00 AA 4E 4C 00  00 00 B6 60 0B 06  00 00 64 00  FF 3F");
}

}  // namespace

// Decimal fractions read exactly as strtold reads them, to the last bit of
// extended precision, up to the second decimal point.
TEST(EncoderFractions, ReadLikeTheLibraryConversion) {
    // The fixed seed repeats the same sequence of numbers, so a failure can be reproduced.
    std::mt19937 random(11);
    const std::string alphabet = "0123456789012345678901234567890123456789.";
    for (int i = 0; i < 300000; ++i) {
        std::string number;
        int length = std::uniform_int_distribution<int>(1, 24)(random);
        for (int k = 0; k < length; ++k)
            number += alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(random)];
        long double expected = std::strtold(number.c_str(), nullptr);
        long double actual = ReadFraction(number.c_str());
        // Only 10 bytes are compared because an x87 extended value has 80 bits; the rest of the
        // long double is padding with no defined content.
        ASSERT_EQ(std::memcmp(&expected, &actual, 10), 0) << number;
    }
}

// Decimal numbers read exactly as strtod reads them, with blanks, signs,
// points and exponents, up to the end of the number; and whole words that the
// quick reading takes give what strtod gives.
TEST(EncoderFractions, DecimalsReadLikeTheLibraryConversion) {
    std::mt19937 random(12);
    const std::string alphabet = "01234567890123456789012345678901234567890123456789..+-eE \t";
    for (int i = 0; i < 300000; ++i) {
        std::string number;
        int length = std::uniform_int_distribution<int>(1, 24)(random);
        for (int k = 0; k < length; ++k)
            number += alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(random)];
        double expected = std::strtod(number.c_str(), nullptr);
        double actual = ReadDecimal(number.c_str());
        // Comparing the bytes is stricter than ==, which would let 0.0 pass for -0.0, as a text
        // such as "-0" can give.
        ASSERT_EQ(std::memcmp(&expected, &actual, sizeof expected), 0) << number;
        double whole = 0;                // a whole word read at once must agree too
        // The quick reader may decline a text, which is no failure; only a result it claims is
        // held against strtod.
        if (ReadShortDecimal(number.data(), number.data() + number.size(), whole)) {
            ASSERT_EQ(std::memcmp(&expected, &whole, sizeof expected), 0) << number;
        }
    }
}

// The field decoder undoes the encoders: every field stands for the value
// its text was encoded from, in every unit code.
TEST(FieldDecoder, FieldsStandForTheValuesTheyWereEncodedFrom) {
    std::mt19937 random(5);
    // Longitudes and angles stop short of 360 so that no value reaches the full circle, where a
    // field wraps or saturates.
    std::uniform_real_distribution<double> lat(-90, 90), lon(0, 359.999), angle(0, 359.99);
    // 60000 metres still fits the 16-bit metre field; from 65536 on it would keep only the low
    // bits, and the decoded span could not contain the source.
    std::uniform_int_distribution<int> metres(0, 60000);
    for (int i = 0; i < 20000; ++i) {
        uint8_t field[EncodedFieldSize];
        char text[64];
        double north = lat(random);
        // The sign goes into the letter because the encoders refuse a text such as "-45d".
        std::snprintf(text, sizeof text, "%.7fd%c", std::fabs(north), north < 0 ? 'S' : 'N');
        for (const rec::UnitCode& code : rec::LatUnits) {
            SCOPED_TRACE(std::string(text) + " " + code.unit);
            ASSERT_EQ(EncodeLat(text, code.unit, field), code.length);
            // strtold stops at the "d", so it reads the degrees as printed, rounded to seven
            // places, and not the longer random value.
            long double scaled = std::strtold(text, nullptr) * static_cast<long double>(code.scale);
            if (north < 0) scaled = -scaled;
            rec::Truncated values = rec::LatSpan(field, code.unit).Sources();
            // A latitude's source range includes both ends, whereas the longitude and altitude
            // spans below exclude their upper end.
            EXPECT_LE(values.from, scaled);
            EXPECT_GE(values.to, scaled);
        }
        double east = lon(random);
        std::snprintf(text, sizeof text, "%.7fdE", east);
        for (const rec::UnitCode& code : rec::LonUnits) {
            SCOPED_TRACE(std::string(text) + " " + code.unit);
            ASSERT_EQ(EncodeLon(text, code.unit, field), code.length);
            // One scale serves every longitude unit: WholeLow and WholeHigh are compared on it
            // whatever the field's length, so a shorter field just gives a wider span.
            long double scaled = std::strtold(text, nullptr) * static_cast<long double>(rec::LonScale);
            rec::FieldSpan span = rec::LonSpan(field, code.unit);
            EXPECT_LE(span.WholeLow(), scaled);
            EXPECT_GT(span.WholeHigh(), scaled);
        }
        int whole = metres(random);
        std::snprintf(text, sizeof text, "%dm", whole);
        for (const rec::UnitCode& code : rec::AltUnits) {
            SCOPED_TRACE(std::string(text) + " " + code.unit);
            ASSERT_EQ(EncodeAlt(text, code.unit, field), code.length);
            rec::FieldSpan span = rec::AltSpan(field, code.unit);
            EXPECT_FALSE(span.beyond);
            // The source is taken to 65536ths of a metre. It needs 64 bits, since 60000 << 16 is
            // 3932160000 and exceeds a signed 32-bit integer.
            EXPECT_LE(span.WholeLow(), int64_t{whole} << 16);
            EXPECT_GT(span.WholeHigh(), int64_t{whole} << 16);
        }
        double degrees = angle(random);
        std::snprintf(text, sizeof text, "%.4f", degrees);
        ASSERT_EQ(EncodeDeg(text, field), rec::AngleSize);
        long double scaled = static_cast<long double>(std::strtod(text, nullptr)) * rec::AngleScale;
        // The cast drops the fraction and the mask keeps the 16 bits that a field holds, so the
        // decoded span must be exactly this one unit wide.
        auto units = static_cast<int64_t>(scaled) & 0xFFFF;
        rec::FieldSpan span = rec::AngleSpan(field);
        EXPECT_EQ(span.WholeLow(), units) << text;
        EXPECT_EQ(span.WholeHigh(), units + 1) << text;
    }
}

// A scale pair stands for the reciprocals that give it, so for the scale
// it was encoded from.
TEST(FieldDecoder, ScalePairsStandForTheirScale) {
    for (double scale : {0.0001, 0.25, 0.5, 0.999, 1.0, 1.001, 2.0, 3.0, 7.5, 100.0, 4096.5, 65535.0}) {
        ScalePair pair = EncodeScale(scale);
        rec::ScaleSpan span = rec::DecodeScale(pair.fraction, pair.integer);
        EXPECT_GE(span.Largest(), scale) << scale;
        // The range is kept in reciprocals, so its high end gives the smallest scale. That end is
        // exclusive, hence the strict comparison here against the inclusive one for the largest
        // scale.
        EXPECT_LT(rec::ScaleSpan::ScaleAt(span.high), scale) << scale;
    }
}
