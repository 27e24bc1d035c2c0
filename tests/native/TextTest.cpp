// The text form: exact texts written, texts read and refused, and round trips
// of special values and random bit patterns. Written parts are also read back
// by strtod and checked to be the shortest digits, so neither direction is
// checked only against the other.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "TestSupport.h"
#include "Text.h"

#ifndef CM_TEXT_PATTERNS
// Upper bound on the iterations of RandomBitPatternsRoundTrip, which stops sooner once ten pairs
// have failed. The guard lets a build define its own count, for instance a smaller one for a slow
// host.
#define CM_TEXT_PATTERNS 1000000
#endif

namespace cmtest {
namespace {

using cm::FormatComplex;
using cm::kMaxComplexText;
using cm::ParseComplex;

// Not an ASCII byte, so no character of a text can pass for an untouched one. It is unsigned like
// the buffer it fills: against a signed char, 0xA5 would compare as 165 with -91 and never match.
constexpr unsigned char kCanary = 0xA5;

// The text of z; fails the test if it is too long or writes past its length.
std::string Format(Complex z) {
    // The 16 spare bytes let a small overrun land inside the array, where the scan below can
    // report it.
    unsigned char buffer[kMaxComplexText + 16];
    std::memset(buffer, kCanary, sizeof buffer);
    const std::size_t n = FormatComplex(z, reinterpret_cast<char*>(buffer));
    // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and so
    // need a void function.
    EXPECT_LE(n, kMaxComplexText) << Show(z);
    // Starting at n itself means that even a terminating null counts as a stray byte: the writer
    // reports a length and must leave the rest of the buffer alone.
    for (std::size_t i = n; i < sizeof buffer; ++i) {
        if (buffer[i] != kCanary) {
            ADD_FAILURE() << "byte " << i << " written beyond the text of " << Show(z);
            break;
        }
    }
    return std::string(reinterpret_cast<char*>(buffer), n);
}

// Every row goes through Format, so the length limit and the bytes after the text are checked
// along with the characters.
TEST(TextTest, WritesTheseTexts) {
    // The nearest double to 1/3. Sixteen threes already read back as this double, so the shortest
    // form stops there, while 17 digits would end in 31.
    const double kThird = 1.0 / 3;
    const struct {
        Complex z;
        const char* text;
    } cases[] = {
        {{3, 4}, "3+4i"},
        {{3, -4}, "3-4i"},
        {{0, 1}, "i"},
        {{0, -1}, "-i"},
        {{3, 1}, "3+i"},
        {{-3, -1}, "-3-i"},
        {{-2.5e-7, 1e300}, "-2.5e-7+1e+300i"},
        {{4, 0}, "4"},
        {{0, 2.5}, "2.5i"},
        {{0.1, 0.2}, "0.1+0.2i"},
        {{100, -1000}, "100-1000i"},
        {{kThird, 0}, "0.3333333333333333"},
        {{12345.678, 0}, "12345.678"},
        // The layout switches to an exponent below 1e-6 and from 1e21 on.
        {{0.000001, 0}, "0.000001"},
        {{1e-7, 0}, "1e-7"},
        {{1.5e-7, 0}, "1.5e-7"},
        {{123456789012345680000.0, 0}, "123456789012345680000"},
        {{1e21, 0}, "1e+21"},
        {{kMax, -kMinNormal}, "1.7976931348623157e+308-2.2250738585072014e-308i"},
        {{kMinSubnormal, 0}, "5e-324"},
        // Zeros keep their sign; +0 parts are left out only where that loses nothing.
        {{0, 0}, "0"},
        {{-0.0, 0}, "-0"},
        {{0, -0.0}, "0-0i"},
        {{-0.0, -0.0}, "-0-0i"},
        {{-0.0, 1}, "-0+i"},
        {{kInf, -kInf}, "inf-infi"},
        {{-kInf, 0}, "-inf"},
        {{0, kInf}, "infi"},
        {{kNaN, kNaN}, "nan+nani"},
        {{-kNaN, -kNaN}, "nan+nani"},
        {{0, kNaN}, "nani"},
        {{FromBits(0xFFF0000000000001ull), 2}, "nan+2i"},  // a negative signalling NaN
    };
    for (const auto& c : cases) EXPECT_EQ(Format(c.z), c.text) << Show(c.z);
}

TEST(TextTest, ReadsTheseTexts) {
    // The long decimals test rounding to the nearest double: 2.4703282292062328e-324 lies just
    // above half the smallest subnormal, so it must round up to it and not be refused as too
    // small. The zero rows need the sign of each part kept, and a part that is left out reads as
    // +0.
    const struct {
        std::string_view text;
        Complex z;
    } cases[] = {
        {"3+4i", {3, 4}},
        {"3 + 4i", {3, 4}},
        {"  3 - 4i  ", {3, -4}},
        {"3 +\t4i", {3, 4}},
        {"\t5\t", {5, 0}},
        {"3+4j", {3, 4}},
        {"+3-4j", {3, -4}},
        {"i", {0, 1}},
        {"j", {0, 1}},
        {"+i", {0, 1}},
        {"-i", {0, -1}},
        {"3 -i", {3, -1}},
        {"1i", {0, 1}},
        {"4", {4, 0}},
        {"2.5i", {0, 2.5}},
        {"-2.5e-7+1e+300i", {-2.5e-7, 1e300}},
        {"2E3", {2000, 0}},
        {"4.", {4, 0}},
        {".5", {0.5, 0}},
        {"0.25e-2", {0.0025, 0}},
        {"00012", {12, 0}},
        {"0.1000000000000000055511151231257827", {0.1, 0}},
        {"2.4703282292062328e-324", {kMinSubnormal, 0}},
        {"1.7976931348623157e308", {kMax, 0}},
        {"-0", {-0.0, 0}},
        {"0-0i", {0, -0.0}},
        {"-0i", {0, -0.0}},
        {"-0-0i", {-0.0, -0.0}},
        {"inf-infi", {kInf, -kInf}},
        {"-inf", {-kInf, 0}},
        {"INF", {kInf, 0}},
        {"Inf+NaNi", {kInf, kNaN}},
        {"nan", {kNaN, 0}},
        {"-nan", {kNaN, 0}},
        {"3-nani", {3, kNaN}},
        // Capital units, Python's parentheses and C++ streams' pairs.
        {"3+4I", {3, 4}},
        {"3+4J", {3, 4}},
        {"-J", {0, -1}},
        {"4I", {0, 4}},
        {"(3+4i)", {3, 4}},
        {"(3+4j)", {3, 4}},
        {" ( 3 - 4j ) ", {3, -4}},
        {"(-2.5j)", {0, -2.5}},
        {"(7)", {7, 0}},
        {"(3,4)", {3, 4}},
        {"( -3 , -4 )", {-3, -4}},
        {"(-0,-0)", {-0.0, -0.0}},
        {"(inf,nan)", {kInf, kNaN}},
        {"(1e-300,+2)", {1e-300, 2}},
    };
    for (const auto& c : cases) {
        // The start value is nonzero so that a part left out of the text must really be written:
        // "4" has to set the imaginary part to 0, and a parser that skipped it would leave 7
        // behind.
        Complex z{7, 7};
        // Fatal, since after a refusal z holds nothing worth comparing. The first refused text
        // therefore ends the whole test.
        ASSERT_TRUE(ParseComplex(c.text, z)) << '"' << c.text << '"';
        EXPECT_SAME(z, c.z) << '"' << c.text << '"';
        // Every NaN read is the positive default quiet NaN.
        for (double part : {z.Re, z.Im}) {
            // EXPECT_SAME lets any NaN match any other, so sign and payload need this comparison
            // of bits: "-nan" must give the same pattern as "nan".
            if (std::isnan(part)) {
                EXPECT_EQ(Bits(part), Bits(kNaN)) << '"' << c.text << '"';
            }
        }
    }
}

TEST(TextTest, RefusesTheseTextsAndLeavesTheValue) {
    using namespace std::string_view_literals;
    // The sv suffix keeps the full length of each literal. For "3\0" that is two characters; built
    // from a plain char pointer the view would end at the null and hold "3", which is a valid
    // text.
    const std::string_view cases[] = {
        ""sv,    " "sv,      "+"sv,      "-"sv,    "3+"sv,    "3+4"sv,   "3 4i"sv,    "3+4i5"sv,  "3++4i"sv,    "+-3"sv,
        "--3"sv, "- 3"sv,    "+ i"sv,    "3i+4"sv, "4ii"sv,   "i3"sv,    "4k"sv,      "4ij"sv,    "3 + 4 i"sv,  "e5"sv,
        "1e"sv,  "1e+"sv,    "."sv,      ".e1"sv,  "1.2.3"sv, "0x10"sv,  "1,5"sv,     "1_000"sv,  "infinity"sv, "in"sv,
        "na"sv,  "nan(1)"sv, "3+4i ;"sv, "3\n"sv,  "3\0"sv,   "1e400"sv, "-1e400i"sv, "1e-400"sv, "3+1e999i"sv,
    };
    // A signalling NaN with a payload and a negative zero: a value that was overwritten, even by
    // another NaN or by +0, shows up in the bits. For the same reason the checks below compare
    // Bits and not the doubles, as a NaN is unequal to itself and -0 equals +0.
    const Complex sentinel{FromBits(0x7FF4000000000123ull), -0.0};
    for (const std::string_view text : cases) {
        // A fresh copy for each text, so that one wrongly changed value cannot make the following
        // texts fail too.
        Complex z = sentinel;
        EXPECT_FALSE(ParseComplex(text, z)) << '"' << std::string(text) << '"';
        EXPECT_EQ(Bits(z.Re), Bits(sentinel.Re)) << '"' << std::string(text) << '"';
        EXPECT_EQ(Bits(z.Im), Bits(sentinel.Im)) << '"' << std::string(text) << '"';
    }
}

// Each refusal says where the text went wrong and what was expected there.
TEST(TextTest, SaysWhyATextIsRefused) {
    // The whole message is compared, so rewording one in the parser means changing its row here.
    // The quoted piece is the last one accepted before the trouble; in the range messages it is
    // the number without its sign, so "-1e400i" names 1e400.
    const struct {
        std::string_view text;
        const char* reason;
    } cases[] = {
        {"", "a complex number such as 3+4i was expected"},
        {"   ", "a complex number such as 3+4i was expected"},
        {"+", "a number or i was expected after \"+\""},
        {"- 3", "a number or i was expected after \"-\""},
        {"3+", "a number followed by i or j was expected after \"+\""},
        {"3+4", "a number followed by i or j was expected after \"+\""},
        {"3++4i", "a number followed by i or j was expected after \"+\""},
        {"3 + 4 i", "i or j was expected right after \"4\", without a space"},
        {"3 i", "i or j was expected right after \"3\", without a space"},
        {"4i+3", "the end of the text was expected (the real part goes first, as in 3+4i) after \"4i\""},
        {"3+4i5", "the end of the text was expected after \"4i\""},
        {"4ii", "the end of the text was expected after \"4i\""},
        {"3 4i", "a sign (+ or -) and an imaginary part, or the end of the text, was expected after \"3\""},
        {"1,5", "a sign (+ or -) and an imaginary part, or the end of the text, was expected after \"1\""},
        {"i3", "the end of the text was expected after \"i\""},
        {"e5", "a complex number such as 3+4i was expected at the start"},
        {"x", "a complex number such as 3+4i was expected at the start"},
        {".", "a digit was expected before or after \".\""},
        {"1e", "digits of the exponent were expected after \"1e\""},
        {"2E+", "digits of the exponent were expected after \"2E+\""},
        {"1e400", "1e400 is beyond the range of a double"},
        {"-1e400i", "1e400 is beyond the range of a double"},
        {"3+1e999i", "1e999 is beyond the range of a double"},
        {"1e-400", "1e-400 is below the smallest double (about 4.9e-324)"},
        {"(3+4i", "\")\" was expected after \"4i\""},
        {"(3", "\"+\", \"-\", \",\" or \")\" was expected after \"3\""},
        {"(3,4", "\")\" was expected after \"4\""},
        {"(3,)", "a number was expected after \",\""},
        {"(3,4i)", "\")\" was expected after \"4\""},
        {"(3+4i)x", "the end of the text was expected after \")\""},
        {"()", "a complex number was expected after \"(\""},
        {"((3))", "a complex number was expected after \"(\""},
        {"3\n", "a sign (+ or -) and an imaginary part, or the end of the text, was expected after \"3\""},
    };
    for (const auto& c : cases) {
        Complex z{7, 7};
        cm::TextRefusal refusal{};
        EXPECT_FALSE(ParseComplex(c.text, z, &refusal)) << '"' << std::string(c.text) << '"';
        // The reason is taken with its length, so the comparison does not rely on a terminator.
        EXPECT_EQ(std::string(refusal.reason, refusal.length), c.reason) << '"' << std::string(c.text) << '"';
    }
    // A long piece is cut.
    Complex z;
    cm::TextRefusal refusal{};
    // The piece is 41 characters long, 40 digits and the e. The message quotes the first 24 of
    // them and then three dots.
    ASSERT_FALSE(ParseComplex("1234567890123456789012345678901234567890e", z, &refusal));
    EXPECT_EQ(std::string(refusal.reason, refusal.length),
              "digits of the exponent were expected after \"123456789012345678901234...\"");
}

// Format's digits and unit: each part rounded to the digits, trailing zeros dropped.
TEST(TextTest, WritesTheseTextsWithDigitsAndUnit) {
    const double kThird = 1.0 / 3;
    // Rounding may carry into a new place, as 9.96 to two digits gives 10, and zeros fill the
    // places before the point, as 123456789 to three digits gives 123000000. Both 0 and 18 fall
    // outside 1..17 and select the shortest digits.
    const struct {
        Complex z;
        int digits;
        char unit;
        const char* text;
    } cases[] = {
        {{3, 4}, 0, 'j', "3+4j"},
        {{0, -1}, 0, 'j', "-j"},
        {{kThird, -2 * kThird}, 3, 'i', "0.333-0.667i"},
        {{kThird, -2 * kThird}, 17, 'j', "0.33333333333333331-0.66666666666666663j"},
        {{kThird, 0}, 1, 'i', "0.3"},
        {{2, 0.5}, 5, 'i', "2+0.5i"},
        {{9.96, 0}, 2, 'i', "10"},
        {{123456789, 0}, 3, 'i', "123000000"},
        {{1.5e300, -2.6e-300}, 1, 'i', "2e+300-3e-300i"},
        {{0.1, 0.2}, 16, 'i', "0.1+0.2i"},
        {{0.1, 0.2}, 17, 'i', "0.10000000000000001+0.20000000000000001i"},
        {{0, 0.9999}, 2, 'i', "1i"},  // the coefficient is left out only for exactly 1
        {{-0.0, -kInf}, 4, 'j', "-0-infj"},
        {{kNaN, 1}, 3, 'j', "nan+j"},
        {{kMax, kMinSubnormal}, 3, 'i', "1.8e+308+4.94e-324i"},
        {{3, 4}, 18, 'i', "3+4i"},  // outside 1..17: the shortest digits
    };
    for (const auto& c : cases) {
        // Exactly the limit with no spare bytes: kMaxComplexText has to cover explicit digit
        // counts as well as the shortest form.
        char buffer[kMaxComplexText];
        const std::size_t n = FormatComplex(c.z, buffer, c.digits, c.unit);
        EXPECT_EQ(std::string(buffer, n), c.text) << Show(c.z) << ", " << c.digits << " digits";
    }
}

::testing::AssertionResult RoundTrips(Complex z) {
    // Returns a result instead of asserting, so that the caller decides how to report it and can
    // count failures.
    const std::string text = Format(z);
    Complex back{7, 7};
    if (!ParseComplex(text, back))
        return ::testing::AssertionFailure() << '"' << text << "\" of " << Show(z) << " refused";
    // Same compares bits except for NaN, so a lost sign of zero fails here, while -NaN may come
    // back as +NaN because its text is plain "nan".
    if (!Same(back, z)) {
        return ::testing::AssertionFailure() << '"' << text << "\" of " << Show(z) << " read as " << Show(back);
    }
    return ::testing::AssertionSuccess();
}

TEST(TextTest, SpecialValuesRoundTrip) {
    // Used for both parts, giving all 441 pairs of the 21 values. 1e21 and 9.999999999999999e20,
    // like 1e-7 and 1e-6, sit on either side of a change of layout.
    const double values[] = {0,
                             -0.0,
                             1,
                             -1,
                             0.5,
                             kInf,
                             -kInf,
                             kNaN,
                             -kNaN,
                             kMax,
                             -kMax,
                             kMinNormal,
                             kMinSubnormal,
                             -kMinSubnormal,
                             1e21,
                             1e-7,
                             0x1p53,
                             1e-6,
                             0.1,
                             9.999999999999999e20,
                             123456789012345680000.0};
    for (double re : values) {
        for (double im : values) EXPECT_TRUE(RoundTrips({re, im}));
    }
}

// Significant digits of a finite part's text, leading and trailing zeros not counted.
int SignificantDigits(const std::string& text) {
    std::string digits;
    for (char c : text) {
        // The digits of the exponent say nothing about precision and must not be counted.
        if (c == 'e') break;
        if (c >= '0' && c <= '9') digits += c;
    }
    // With the point dropped, "0.25" becomes "025" and counts 2, and "100" counts 1. A zero has no
    // other digit to find and counts 0.
    const auto first = digits.find_first_not_of('0');
    if (first == std::string::npos) return 0;
    return static_cast<int>(digits.find_last_not_of('0') - first + 1);
}

// A finite part written alone reads back through strtod, and one digit fewer
// would not be enough.
::testing::AssertionResult ShortestAndExact(double x) {
    // The +0 imaginary part is left out of the text, so strtod sees the real part alone. x must be
    // finite: a NaN would fail the comparison below, being unequal to itself.
    const std::string text = Format({x, 0});
    // Since -0 == 0, the value alone cannot show a lost sign; for zeros the leading minus is
    // checked as well.
    if (std::strtod(text.c_str(), nullptr) != x || (x == 0 && std::signbit(x) != (text[0] == '-'))) {
        return ::testing::AssertionFailure() << '"' << text << "\" does not denote " << Show(x);
    }
    const int digits = SignificantDigits(text);
    if (digits > 1) {
        char shorter[48];
        // %e puts one digit before the point, so a precision of digits - 2 prints digits - 1 in
        // all. For 0.25 that is "2e-01", which reads as 0.2, so both digits were needed.
        std::snprintf(shorter, sizeof shorter, "%.*e", digits - 2, x);
        if (std::strtod(shorter, nullptr) == x) {
            return ::testing::AssertionFailure() << '"' << text << "\" is longer than \"" << shorter << '"';
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(TextTest, RandomBitPatternsRoundTrip) {
    Random random(0x7E47F0A3ull);
    // Mostly uniform bit patterns; also short decimals, zeros and ones, so
    // that plain layouts and left-out parts are met as often as exponents.
    auto part = [&random]() {
        // Three cases in eight pick the special kinds and the other five take raw bits, which can
        // also be infinities, NaNs and subnormals.
        switch (random.Next() % 8) {
            case 0:
                // For example 12345 / 10^3 = 12.345. Small integers over large powers fall below
                // 1e-6 and so reach the exponent layout too.
                return static_cast<double>(random.Int(-99999, 99999)) / std::pow(10.0, random.Int(0, 12));
            case 1:
                return random.Coin() ? 0.0 : -0.0;
            case 2:
                return random.Coin() ? 1.0 : -1.0;
            default:
                return FromBits(random.Next());
        }
    };
    int failures = 0;
    for (int i = 0; i < CM_TEXT_PATTERNS && failures < 10; ++i) {
        // Braces evaluate left to right, so the real part is drawn first and the seed gives the
        // same pairs each time.
        const Complex z{part(), part()};
        const auto trip = RoundTrips(z);
        // Only the real part is held to the shortest digits, and only when finite, as
        // ShortestAndExact requires. The imaginary part is covered by the round trip.
        const auto exact = std::isfinite(z.Re) ? ShortestAndExact(z.Re) : ::testing::AssertionSuccess();
        // The expectations run only for a failing pair, which counts once even if both checks
        // fail.
        if (!trip || !exact) {
            ++failures;
            EXPECT_TRUE(trip);
            EXPECT_TRUE(exact);
        }
    }
}

}  // namespace
}  // namespace cmtest
