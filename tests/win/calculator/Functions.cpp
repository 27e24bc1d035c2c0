// The tangents, inverse functions, powers, Proj and Log2 through the DLL's
// Calculator: C99's special values and the cuts' sides bit-exactly, and the
// same bits under the 24-, 53- and 64-bit x87 precision controls for those
// and for random finite arguments.
#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "CalculatorTest.h"

namespace calctest {
namespace {

constexpr double I = std::numeric_limits<double>::infinity();
// Which NaN this is does not matter where Same compares, since it accepts any NaN for any other.
constexpr double N = std::numeric_limits<double>::quiet_NaN();
// Hexadecimal literals fix every bit without decimal rounding. The three pi constants share one
// significand and differ only in the exponent.
constexpr double kPi = 0x1.921fb54442d18p+1;
constexpr double kPi2 = 0x1.921fb54442d18p+0;
constexpr double kPi4 = 0x1.921fb54442d18p-1;
// acosh(2) = ln(2 + sqrt(3)), about 1.317.
constexpr double kAcosh2 = 0x1.5124271980435p+0;

// Copies the bytes to get at the pattern, so that +0 and -0, which compare equal as doubles, can
// be told apart.
uint64_t Bits(double x) {
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}
// A NaN matches any NaN; otherwise the patterns must be equal (+0 is not -0).
bool Same(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || Bits(a) == Bits(b);
}

// The x87 precision control: 24, 53 or 64 bits.
void SetPrecision(int bits) {
    unsigned short cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    // Bits 8 and 9 hold the precision field: 00 for 24 bits, 10 for 53, 11 for 64. The rounding
    // mode and exception masks are kept, so 0x037F becomes 0x027F for 53. An argument other than
    // 24 or 53 selects 64.
    cw = static_cast<unsigned short>((cw & ~0x300) | (bits == 24 ? 0x000 : bits == 53 ? 0x200 : 0x300));
    __asm__ volatile("fldcw %0" : : "m"(cw));
}

using UnaryMember = HRESULT (STDMETHODCALLTYPE ICalculator::*)(VARIANT, IDispatch**);

struct Named {
    const char* name;
    UnaryMember member;
};
// Members that return an object directly. They need a table apart from kVariantUnary because the
// signatures differ, and their order here fixes where each result lands in the list compared bit
// by bit below.
const Named kUnary[] = {
    {"Tan", &ICalculator::Tan},     {"Tanh", &ICalculator::Tanh},   {"Asin", &ICalculator::Asin},
    {"Acos", &ICalculator::Acos},   {"Atan", &ICalculator::Atan},   {"Asinh", &ICalculator::Asinh},
    {"Acosh", &ICalculator::Acosh}, {"Atanh", &ICalculator::Atanh}, {"Proj", &ICalculator::Proj},
    {"Log2", &ICalculator::Log2},
};

// The spreadsheet set's members with one operand and a VARIANT result.
using VariantMember = HRESULT (STDMETHODCALLTYPE ICalculator::*)(VARIANT, VARIANT*);
const struct {
    const char* name;
    VariantMember member;
} kVariantUnary[] = {
    {"Cot", &ICalculator::Cot},       {"Coth", &ICalculator::Coth},
    {"Negate", &ICalculator::Negate}, {"Reciprocal", &ICalculator::Reciprocal},
    {"Sec", &ICalculator::Sec},       {"Csc", &ICalculator::Csc},
    {"Sech", &ICalculator::Sech},     {"Csch", &ICalculator::Csch},
};

// Fixture that calls members through pointers to them and hands back plain pairs of doubles. Each
// helper wraps its operands in objects, makes the call, clears the operands and leaves the result
// to Read, which checks it and releases it.
class CalculatorFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        calc_ = CreateCalculator();
        ASSERT_TRUE(calc_);
    }
    // The control word outlives a test, and a failed ASSERT can leave one early at 24 or 53 bits,
    // so the full precision is put back here.
    void TearDown() override { SetPrecision(64); }

    // A ComplexNumber operand.
    VARIANT Operand(::Complex z) {
        VARIANT v;
        VariantInit(&v);
        IDispatch* object = nullptr;
        // The parts go in as doubles, with no text to parse, so signed zeros and NaNs can be given
        // as operands. The VARIANT takes over the reference from Make, and the caller must clear
        // it.
        EXPECT_EQ(calc_->Make(z.Re, z.Im, &object), S_OK);
        V_VT(&v) = VT_DISPATCH;
        V_DISPATCH(&v) = object;
        return v;
    }
    ::Complex Read(HRESULT hr, IDispatch* result) {
        ::Complex parts{N, N};
        // EXPECT instead of ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns one.
        EXPECT_EQ(hr, S_OK);
        EXPECT_TRUE(PartsOf(result, parts));
        if (result) result->Release();
        return parts;
    }
    ::Complex Call(UnaryMember member, ::Complex z) {
        VARIANT a = Operand(z);
        IDispatch* result = nullptr;
        const HRESULT hr = (calc_.Get()->*member)(a, &result);
        VariantClear(&a);
        return Read(hr, result);
    }
    ::Complex CallVariant(VariantMember member, ::Complex z) {
        VARIANT a = Operand(z);
        VARIANT result;
        VariantInit(&result);
        const HRESULT hr = (calc_.Get()->*member)(a, &result);
        VariantClear(&a);
        EXPECT_EQ(V_VT(&result), VT_DISPATCH);
        // The pointer is taken without AddRef and result is not cleared, so the Release in Read is
        // the only one. Clearing result as well would release the object twice.
        IDispatch* object = V_VT(&result) == VT_DISPATCH ? V_DISPATCH(&result) : nullptr;
        return Read(hr, object);  // takes the reference
    }
    ::Complex Pow(::Complex z, ::Complex w) {
        VARIANT a = Operand(z), b = Operand(w);
        IDispatch* result = nullptr;
        const HRESULT hr = calc_->Pow(a, b, &result);
        VariantClear(&a);
        VariantClear(&b);
        return Read(hr, result);
    }
    ComPtr<ICalculator> calc_;
};

struct Case {
    UnaryMember member;
    ::Complex z, expected;
};

TEST_F(CalculatorFunctions, SpecialValuesUnderEachPrecisionControl) {
    // The sign of a zero imaginary part picks the side of a cut: Acos at 2+0i gives -acosh(2), at
    // 2-0i it gives +acosh(2). For Tan at 1+400i the real part is of the order of e^-800, below
    // the smallest subnormal, so it becomes 0, and the imaginary part rounds to 1. Near the branch
    // point 1 a tiny part d shows up as its square root: d = 3 * 2^-1074 gives sqrt(3) * 2^-537 in
    // both parts of Acos.
    const Case cases[] = {
        {&ICalculator::Acos, {2, 0}, {0, -kAcosh2}},
        {&ICalculator::Acos, {2, -0.0}, {0, kAcosh2}},
        {&ICalculator::Acos, {-2, 0}, {kPi, -kAcosh2}},
        {&ICalculator::Acos, {I, N}, {N, -I}},
        {&ICalculator::Atan, {0, 1}, {0, I}},
        {&ICalculator::Atan, {-0.0, 2}, {-kPi2, 0x1.193ea7aad030bp-1}},
        {&ICalculator::Tan, {1, 400}, {0, 1}},
        {&ICalculator::Tan, {-1, -400}, {-0.0, -1}},
        {&ICalculator::Tanh, {I, 2}, {1, -0.0}},
        {&ICalculator::Tanh, {0, I}, {0, N}},
        {&ICalculator::Tanh, {N, -0.0}, {N, -0.0}},
        {&ICalculator::Asin, {2, -0.0}, {kPi2, -kAcosh2}},
        {&ICalculator::Asinh, {N, I}, {I, N}},
        {&ICalculator::Asinh, {-I, -I}, {-I, -kPi4}},
        {&ICalculator::Acosh, {0, 0}, {0, kPi2}},
        {&ICalculator::Acosh, {-2, -0.0}, {kAcosh2, -kPi}},
        {&ICalculator::Atanh, {1, 0}, {I, 0}},
        {&ICalculator::Atanh, {2, -0.0}, {0x1.193ea7aad030bp-1, -kPi2}},
        {&ICalculator::Proj, {I, -3}, {I, -0.0}},
        {&ICalculator::Proj, {N, -I}, {I, -0.0}},
        {&ICalculator::Log2, {8, 0}, {3, 0}},
        {&ICalculator::Log2, {0, 0}, {-I, 0}},
        // C17's acosh(+-0 + i NaN), Log2's cut, and the branch points with a
        // subnormal part (GNU MPC's correctly rounded values).
        {&ICalculator::Acosh, {0, N}, {N, kPi2}},
        {&ICalculator::Log2, {2, -0.0}, {1, -0.0}},
        {&ICalculator::Asin, {1, 0x1p-1074}, {kPi2, 0x1p-537}},
        {&ICalculator::Acos, {1, 0x3p-1074}, {0x1.bb67ae8584caap-537, -0x1.bb67ae8584caap-537}},
        {&ICalculator::Asinh, {0x3p-1074, 1}, {0x1.bb67ae8584caap-537, kPi2}},
        {&ICalculator::Acosh, {-1, -0x100001p-1074}, {0x1.000007ffffep-527, -kPi}},
    };
    struct PowCase {
        ::Complex z, w, expected;
    };
    // Small whole powers must be exact: (3+4i)^2 has the parts 9-16 = -7 and 2*3*4 = 24, which a
    // route through logarithm and exponential need not hit. An exponent of 0 gives 1 even for a
    // NaN base.
    const PowCase powers[] = {
        {{3, 4}, {2, 0}, {-7, 24}},
        {{0, 1}, {2, 0}, {-1, 0}},
        {{N, N}, {0, 0}, {1, 0}},
        {{0, 0}, {2.5, 1}, {0, 0}},
        {{4, 0}, {0.5, 0}, {2, 0}},
        // A huge base's subnormal part and a large exponent (GNU MPC).
        {{0x1.01ae8e3bc0019p+1022, -0x1.b0d142db6dbd3p-19},
         {0x1.74502c3e1590fp-6, -0.0},
         {0x1.2b11f03be241p+23, -0x0.b6a487708935p-1022}},
        {{0x1.2971ab76c13dep-2, 0x1.e9ec9b020a316p-1},
         {0x1.c07930e5fc23cp+28, 0x1.60adc7b213774p-3},
         {-0x1.cd96e9c912f64p-4, -0x1.5a72991037bccp-18}},
    };
    for (int bits : {64, 53, 24}) {
        SCOPED_TRACE("x87 precision " + std::to_string(bits));
        // The expected values are constants, so nothing on that side depends on the precision set
        // here.
        SetPrecision(bits);
        for (const Case& c : cases) {
            const ::Complex got = Call(c.member, c.z);
            EXPECT_TRUE(Same(got.Re, c.expected.Re) && Same(got.Im, c.expected.Im))
                << "(" << c.z.Re << ", " << c.z.Im << ") gave (" << got.Re << ", " << got.Im << ")";
        }
        for (const PowCase& c : powers) {
            const ::Complex got = Pow(c.z, c.w);
            EXPECT_TRUE(Same(got.Re, c.expected.Re) && Same(got.Im, c.expected.Im))
                << "Pow gave (" << got.Re << ", " << got.Im << ")";
        }
    }
}

// Parts that are only copied keep their bits, signalling NaNs included:
// Make stores them, Conj flips Im's sign bit, Proj of a finite value is it.
TEST_F(CalculatorFunctions, CopiedPartsKeepSignallingNaNs) {
    // Both patterns have an all-ones exponent, a nonzero fraction and its top bit clear, which
    // makes them signalling NaNs; the second is also negative.
    const uint64_t reBits = 0x7FF0000000000001ull, imBits = 0xFFF4000000000000ull;
    double re, im;
    std::memcpy(&re, &reBits, sizeof re);
    std::memcpy(&im, &imBits, sizeof im);
    IDispatch* made = nullptr;
    ASSERT_EQ(calc_->Make(re, im, &made), S_OK);
    ::Complex parts{0, 0};
    ASSERT_TRUE(PartsOf(made, parts));
    made->Release();
    // Compared with Bits because Same would accept any NaN. Loading a double into an x87 register
    // quiets a signalling NaN, which would turn 0x7FF0000000000001 into 0x7FF8000000000001 and
    // fail here.
    EXPECT_EQ(Bits(parts.Re), reBits);
    EXPECT_EQ(Bits(parts.Im), imBits);
    const ::Complex conj = Call(&ICalculator::Conj, {re, im});
    EXPECT_EQ(Bits(conj.Re), reBits);
    // Only the top bit changes: 0xFFF4000000000000 becomes 0x7FF4000000000000.
    EXPECT_EQ(Bits(conj.Im), imBits ^ 0x8000000000000000ull);
    // Neither part is infinite, so Proj has nothing to project and must hand both parts through.
    const ::Complex proj = Call(&ICalculator::Proj, {re, 2.5});
    EXPECT_EQ(Bits(proj.Re), reBits);
    EXPECT_EQ(Bits(proj.Im), Bits(2.5));
}

TEST_F(CalculatorFunctions, IdenticalBitsUnder24And53And64Bits) {
    // A fixed seed gives the same arguments on each run, so a failing index can be reproduced.
    uint64_t state = 20261220;
    auto next = [&] {
        // One step of the SplitMix64 generator: the state moves on by an odd constant, then shifts
        // and multiplications mix its bits.
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    auto part = [&] {  // any binade, random sign; a quarter of them moderate
        const uint64_t r = next();
        // The top 53 bits scaled by 2^-53 plus 0.5 lie between 0.5 and 1.5, and the exponent runs
        // from -8 to 8, so these values are positive, from 2^-9 to about 384.
        if ((r & 3) == 0) return std::ldexp(static_cast<double>(r >> 11) * 0x1p-53 + 0.5, static_cast<int>(r % 17) - 8);
        double x;
        // Clearing bit 52, the lowest exponent bit, keeps the exponent field from being all ones,
        // so neither infinity nor NaN can come out.
        const uint64_t b = next() & 0xFFEFFFFFFFFFFFFFull;  // finite
        std::memcpy(&x, &b, sizeof x);
        return x;
    };
    std::vector<::Complex> args;
    // Drawn once, before any change of precision, so that each run gets the same operands. Braces
    // evaluate left to right, which fixes Re before Im.
    for (int i = 0; i < 300; ++i) args.push_back({part(), part()});
    // Adds 20 results per argument in a fixed order: 10 from kUnary, 8 from kVariantUnary and 2
    // powers. Result 45 in a failure message is therefore argument 2, position 5, Asinh.
    auto all = [&] {
        std::vector<::Complex> out;
        for (size_t i = 0; i < args.size(); ++i) {
            for (const Named& n : kUnary) out.push_back(Call(n.member, args[i]));
            for (const auto& n : kVariantUnary) {
                out.push_back(CallVariant(n.member, args[i]));
            }
            // The exponent's real part is the next argument's, scaled by 2^-1000 so that huge
            // values come down to usable size; the last argument wraps round to the first.
            out.push_back(Pow(args[i], {std::ldexp(args[(i + 1) % args.size()].Re, -1000), 0.5}));
            // Whole exponents from -64 to 64, with i = 64 giving 0.
            out.push_back(Pow(args[i], {static_cast<double>(static_cast<int>(i % 129) - 64), 0}));
        }
        return out;
    };
    SetPrecision(64);
    const std::vector<::Complex> reference = all();
    for (int bits : {53, 24}) {
        SetPrecision(bits);
        const std::vector<::Complex> other = all();
        // Back to 64 bits before comparing, so that the test framework's own code does not run at
        // reduced precision.
        SetPrecision(64);
        ASSERT_EQ(other.size(), reference.size());
        for (size_t i = 0; i < other.size(); ++i) {
            // Stricter than Same: the sign and payload of a NaN must agree as well.
            ASSERT_EQ(Bits(other[i].Re), Bits(reference[i].Re)) << "result " << i << " at " << bits << " bits";
            ASSERT_EQ(Bits(other[i].Im), Bits(reference[i].Im)) << "result " << i << " at " << bits << " bits";
        }
    }
}

}  // namespace
}  // namespace calctest
