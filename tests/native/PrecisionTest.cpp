// Every method gives the same bits under the 64-, 53- and 24-bit x87
// precision controls: special values (every pairing of the parts below) and
// random finite arguments, each method one line of the table.
#include <cstdint>
#include <vector>

#include "TestSupport.h"
#include "Variants.h"

namespace cmtest {
namespace {

using namespace cm;

// Lets the functions that return a double (Norm, Abs, Arg) share the Complex-returning signature
// of the tables. The imaginary part is always +0, so only the real part can differ between two
// runs.
Complex Real(double x) {
    return {x, 0};
}

// One row of the table. Call is a plain function pointer, so a row's lambda must not capture
// anything. Binary tells Arguments whether to pair the special values; a unary row still receives
// a second argument and ignores it.
struct Method {
    const char* Name;
    bool Binary;
    // The arguments come by value because MultiplyAssign and DivideAssign work in place: they
    // change the lambda's own copy, and the stored arguments stay intact for the next precision.
    Complex (*Call)(Complex a, Complex b);
};

// clang-format off
const Method kMethods[] = {
    {"Add",      true,  [](Complex a, Complex b) { return Add(a, b); }},
    {"Subtract", true,  [](Complex a, Complex b) { return Subtract(a, b); }},
    {"Multiply", true,  [](Complex a, Complex b) { MultiplyAssign(a, b); return a; }},
    {"Divide",   true,  [](Complex a, Complex b) { DivideAssign(a, b); return a; }},
    {"Norm",     false, [](Complex a, Complex) { return Real(Norm(a)); }},
    {"Conj",     false, [](Complex a, Complex) { return Conj(a); }},
    {"Abs",      false, [](Complex a, Complex) { return Real(Abs(a)); }},
    {"Arg",      false, [](Complex a, Complex) { return Real(Arg(a)); }},
    {"Sqrt",     false, [](Complex a, Complex) { return Sqrt(a); }},
    {"Log",      false, [](Complex a, Complex) { return Log(a); }},
    {"Log10",    false, [](Complex a, Complex) { return Log10(a); }},
    {"Scaled",   false, [](Complex a, Complex) { int32_t e; const double m = ScaledModulus(a, e); return Complex{m, double(e)}; }},
    {"Exp",      false, [](Complex a, Complex) { return Exp(a); }},
    {"Cos",      false, [](Complex a, Complex) { return Cos(a); }},
    {"Cosh",     false, [](Complex a, Complex) { return Cosh(a); }},
    {"Sin",      false, [](Complex a, Complex) { return Sin(a); }},
    {"Sinh",     false, [](Complex a, Complex) { return Sinh(a); }},
    {"Polar",    false, [](Complex a, Complex) { return Polar(a.Re, a.Im); }},
    {"Reciprocal", false, [](Complex a, Complex) { return Reciprocal(a); }},
    {"Sec",      false, [](Complex a, Complex) { return Sec(a); }},
    {"Csc",      false, [](Complex a, Complex) { return Csc(a); }},
    {"Cot",      false, [](Complex a, Complex) { return Cot(a); }},
    {"Sech",     false, [](Complex a, Complex) { return Sech(a); }},
    {"Csch",     false, [](Complex a, Complex) { return Csch(a); }},
    {"Coth",     false, [](Complex a, Complex) { return Coth(a); }},
    {"LogBase",  true,  [](Complex a, Complex b) { return LogBase(a, b); }},
    {"Sum",      true,  [](Complex a, Complex b) { const Complex z[] = {a, b, a}; return Sum(z, 3); }},
    {"Product",  true,  [](Complex a, Complex b) { const Complex z[] = {a, b, a}; return Product(z, 3); }},
};
// clang-format on

void PrintTo(const Method& m, std::ostream* os) {
    *os << m.Name;
}

// The parts whose pairings make the special arguments: zeros, the ends of
// the subnormal and normal ranges, values near 1, infinities and a NaN.
const double kParts[] = {0.0, -0.0, kMinSubnormal, -3e-320, kMinNormal, 1e-300, 0.6,  -0.8,        1,
                         -1,  3,    1e300,         -kMax,   kInf,       -kInf,  kNaN, 1.0000000001};

// Returns the first operands and fills second with the partner of each at the same index, so both
// vectors end with equal length. The caller must pass second empty, because the binary branch
// appends to it. The 17 parts give 17 * 17 = 289 special values; with the 4000 random ones a unary
// method gets 4289 arguments.
std::vector<Complex> Arguments(bool binary, Random& random, std::vector<Complex>& second) {
    std::vector<Complex> first;
    std::vector<Complex> specials;
    for (double re : kParts)
        for (double im : kParts) specials.push_back({re, im});
    // A binary method sees every special value against every other and itself: 289 * 289 = 83521
    // pairs before the random ones.
    if (binary) {
        for (const Complex& a : specials)
            for (const Complex& b : specials) {
                first.push_back(a);
                second.push_back(b);
            }
    } else {
        first = specials;
        // Unary methods ignore the partner, but the callers index both vectors with the same i, so
        // it must exist.
        second.assign(first.size(), Complex{0, 0});
    }
    // Random finite arguments: any finite pattern, and moderate magnitudes.
    auto finite = [&] {
        // An infinity or NaN has all exponent bits set, which is 1 pattern in 2048, so a redraw is
        // rare. Zeros and subnormals are kept.
        for (;;) {
            const double x = FromBits(random.Next());
            if (std::isfinite(x)) return x;
        }
    };
    for (int i = 0; i < 4000; ++i) {
        // Even indexes take moderate parts and odd ones arbitrary finite patterns, 2000 of each.
        // Raw patterns alone would mostly give parts so large or small that results overflow,
        // underflow or depend on one part only.
        const bool moderate = i % 2 == 0;
        auto part = [&] { return moderate ? random.LogUniform(-8, 8) : finite(); };
        // Elements of a braced list are evaluated left to right, so the draws have a fixed order
        // and a seed gives the same arguments with every compiler.
        first.push_back({part(), part()});
        second.push_back({part(), part()});
    }
    return first;
}

class SameBitsUnderEveryPrecision : public ::testing::TestWithParam<Method> {};

// Computes all results once under 64-bit control as the reference, then repeats each call under 53
// and 24 bits and compares. The reference is only a yardstick for sameness; whether it is accurate
// is not tested here.
TEST_P(SameBitsUnderEveryPrecision, SpecialAndRandomArguments) {
    const Method& m = GetParam();
    // A fixed seed makes a reported argument come up again in the next run.
    Random random(20261220);
    std::vector<Complex> second;
    const std::vector<Complex> first = Arguments(m.Binary, random, second);
    std::vector<Complex> reference(first.size());
    {
        // The inner block ends the scope before the other precisions are tried. The vectors are
        // allocated outside it, so only the calls under test run with this setting.
        ScopedPrecision scope(Precision::Extended);
        for (size_t i = 0; i < first.size(); ++i) reference[i] = m.Call(first[i], second[i]);
    }
    for (Precision p : {Precision::Double, Precision::Single}) {
        size_t differing = 0;
        for (size_t i = 0; i < first.size(); ++i) {
            Complex got;
            {
                // Opened anew for each call, so that the comparison and the formatting of a
                // failure message run outside the reduced precision.
                ScopedPrecision scope(p);
                got = m.Call(first[i], second[i]);
            }
            // Compares bit patterns, not values: == would take -0 for +0 and would find a NaN
            // different from itself. A change in a NaN's sign or payload therefore counts as a
            // difference too.
            const bool same = Bits(got.Re) == Bits(reference[i].Re) && Bits(got.Im) == Bits(reference[i].Im);
            // The increment runs for each differing argument, but only the first five are printed.
            // The check after the loop reports the full count, so one broken method does not flood
            // the log.
            if (!same && ++differing <= 5) {
                ADD_FAILURE() << m.Name << Show(first[i]) << (m.Binary ? Show(second[i]) : "") << " under "
                              << (p == Precision::Double ? "53" : "24") << "-bit control: " << Show(got)
                              << ", under 64-bit: " << Show(reference[i]);
            }
        }
        EXPECT_EQ(differing, 0u) << m.Name;
    }
}

// The two builds of the products, quotients, modulus, tangent, inverse and
// power functions, Dekker's split and FMA, give the same bits on the same
// arguments, a NaN's sign and payload aside: the compiler may order the
// operands of a commutative operation differently, and x86 passes on the
// first operand's NaN. The tangent, inverse and power functions are checked
// through the public entry, which keeps tiny and huge parts on the split build.
TEST(SplitAndFusedBuilds, GiveTheSameBits) {
    // The fused rows call FMA code directly, which a processor without FMA cannot execute, so this
    // check must come before any of them.
    if (!FusedBuildInUse()) GTEST_SKIP() << "no FMA on this processor";
    struct Pair {
        const char* Name;
        bool Binary;
        Complex (*Split)(Complex, Complex);
        Complex (*Fused)(Complex, Complex);
    };
    // clang-format off
    const Pair pairs[] = {
        {"Multiply", true,  [](Complex a, Complex b) { split::MultiplyAssign(a, b); return a; }, [](Complex a, Complex b) { fused::MultiplyAssign(a, b); return a; }},
        {"Divide",   true,  [](Complex a, Complex b) { split::DivideAssign(a, b); return a; },   [](Complex a, Complex b) { fused::DivideAssign(a, b); return a; }},
        {"Norm",     false, [](Complex a, Complex) { return Real(split::Norm(a)); },             [](Complex a, Complex) { return Real(fused::Norm(a)); }},
        {"Abs",      false, [](Complex a, Complex) { return Real(split::Abs(a)); },              [](Complex a, Complex) { return Real(fused::Abs(a)); }},
        {"Sqrt",     false, [](Complex a, Complex) { return split::Sqrt(a); },                   [](Complex a, Complex) { return fused::Sqrt(a); }},
        {"Log",      false, [](Complex a, Complex) { return split::Log(a); },                    [](Complex a, Complex) { return fused::Log(a); }},
        {"Log10",    false, [](Complex a, Complex) { return split::Log10(a); },                  [](Complex a, Complex) { return fused::Log10(a); }},
        {"Tan",      false, [](Complex a, Complex) { return split::Tan(a); },                    [](Complex a, Complex) { return Tan(a); }},
        {"Tanh",     false, [](Complex a, Complex) { return split::Tanh(a); },                   [](Complex a, Complex) { return Tanh(a); }},
        {"Asin",     false, [](Complex a, Complex) { return split::Asin(a); },                   [](Complex a, Complex) { return Asin(a); }},
        {"Acos",     false, [](Complex a, Complex) { return split::Acos(a); },                   [](Complex a, Complex) { return Acos(a); }},
        {"Atan",     false, [](Complex a, Complex) { return split::Atan(a); },                   [](Complex a, Complex) { return Atan(a); }},
        {"Asinh",    false, [](Complex a, Complex) { return split::Asinh(a); },                  [](Complex a, Complex) { return Asinh(a); }},
        {"Acosh",    false, [](Complex a, Complex) { return split::Acosh(a); },                  [](Complex a, Complex) { return Acosh(a); }},
        {"Atanh",    false, [](Complex a, Complex) { return split::Atanh(a); },                  [](Complex a, Complex) { return Atanh(a); }},
        {"Log2",     false, [](Complex a, Complex) { return split::Log2(a); },                   [](Complex a, Complex) { return Log2(a); }},
        {"Pow",      true,  [](Complex a, Complex b) { return split::Pow(a, b); },               [](Complex a, Complex b) { return Pow(a, b); }},
    };
    // clang-format on
    for (const Pair& p : pairs) {
        // Each pair starts from the same seed and an empty second vector, since Arguments appends
        // to it. Reordering or adding rows therefore leaves the arguments of the others unchanged.
        Random random(7);
        std::vector<Complex> second;
        const std::vector<Complex> first = Arguments(p.Binary, random, second);
        size_t differing = 0;
        for (size_t i = 0; i < first.size(); ++i) {
            const Complex s = p.Split(first[i], second[i]), f = p.Fused(first[i], second[i]);
            // Uses Same instead of the bit comparison of the test above, because a NaN's sign and
            // payload may differ between the two builds.
            if (!Same(s, f) && ++differing <= 5)
                ADD_FAILURE() << p.Name << Show(first[i]) << Show(second[i]) << ": split " << Show(s) << ", fused "
                              << Show(f);
        }
        EXPECT_EQ(differing, 0u) << p.Name;
    }
}

// The lambda turns each row's Name into the test's suffix. GoogleTest requires these to be unique
// and made of letters, digits and underscores, so a new row's name must be too.
INSTANTIATE_TEST_SUITE_P(Methods, SameBitsUnderEveryPrecision, ::testing::ValuesIn(kMethods),
                         [](const ::testing::TestParamInfo<Method>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace cmtest
