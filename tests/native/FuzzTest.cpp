// Random bit patterns into every function of the core, built with the
// address and undefined-behaviour sanitizers: no crash, no undefined
// behaviour, and the invariants that hold for every argument.
//
// Special values are mixed in on purpose: among uniformly random patterns
// zeros, infinities and subnormals almost never occur.
#include <cmath>
#include <cstdint>
#include <utility>

#include "ScaledExponential.h"
#include "TestSupport.h"
#include "Variants.h"

#ifndef CM_FUZZ_ITERATIONS
#define CM_FUZZ_ITERATIONS 500000
#endif

namespace cmtest {
namespace {

using namespace cm;

class Patterns {
public:
    explicit Patterns(uint64_t seed) : random_(seed) {}
    double Next() {
        static const double specials[] = {
            0.0, -0.0, kInf, -kInf, kNaN, -kNaN, FromBits(0x7FF0000000000001), FromBits(0xFFF4000000000000),
            kMinSubnormal, -kMinSubnormal, kMinNormal, kMax, -kMax, 1.0, -1.0, 0.25, 4.0,
            kScaledExpLimit, -kScaledExpLimit, kHyperbolicLarge, -kHyperbolicLarge, 0x1p-26, 709.78, -745.13,
            0x1p-4, 0x1p-511, -0x1p-512, 176.0, -177.0, 2000.0, -2000.0,
        };
        const uint64_t r = random_.Next();
        switch (r & 7) {
            case 0: return specials[(r >> 8) % (sizeof specials / sizeof specials[0])];
            case 1: return FromBits(random_.Next() & 0x800FFFFFFFFFFFFFull);  // zero or subnormal
            case 2: return random_.Uniform(-1500, 1500);                     // where the kernels compute
            case 3: return std::nextafter(specials[(r >> 8) % (sizeof specials / sizeof specials[0])], 0.0);
            default: return FromBits(random_.Next());
        }
    }
    uint64_t Raw() { return random_.Next(); }

private:
    Random random_;
};

bool NotNegative(double x) { return !(x < 0); }  // -0 and NaN pass

TEST(Fuzz, EveryFunctionOnRandomPatterns) {
    Patterns p(20261220);
    const int iterations = CM_FUZZ_ITERATIONS;
    for (int i = 0; i < iterations; ++i) {
        const Complex a{p.Next(), p.Next()}, b{p.Next(), p.Next()};

        ASSERT_EQ(Classify(a.Re), std::isnan(a.Re)   ? NaN
                                  : std::isinf(a.Re) ? Infinite
                                  : a.Re == 0        ? Zero
                                                     : Finite);
        Complex c = a;
        MultiplyAssign(c, b);
        c = a;
        DivideAssign(c, b);
        (void)Add(a, b);
        (void)Subtract(a, b);
        (void)Conj(a);
        ASSERT_TRUE(NotNegative(Norm(a))) << Show(a);
        (void)Polar(a.Re, a.Im);

        int32_t e = 7;
        const double m = ScaledModulus(a, e);
        ASSERT_TRUE(e == -2 || e == 0 || e == 2) << Show(a);
        const bool special = std::isnan(a.Re) || std::isnan(a.Im) || std::isinf(a.Re) || std::isinf(a.Im) ||
                             (a.Re == 0 && a.Im == 0);
        ASSERT_EQ(e == 0, special) << Show(a);
        ASSERT_TRUE(NotNegative(m)) << Show(a);
        ASSERT_TRUE(NotNegative(Abs(a))) << Show(a);
        (void)Arg(a);
        ASSERT_TRUE(NotNegative(Sqrt(a).Re)) << Show(a);  // the principal root
        (void)Log(a);
        (void)Log10(a);
        (void)Exp(a);
        (void)Cos(a);
        (void)Cosh(a);
        (void)Sin(a);
        (void)Sinh(a);
        for (Complex (*f)(Complex) noexcept : {Tan, Tanh, Asin, Atan, Asinh, Atanh, Log2}) (void)f(a);
        for (Complex (*f)(Complex) noexcept : {Sec, Csc, Cot, Sech, Csch, Coth}) (void)f(a);
        (void)LogBase(a, b);
        // A sum of two is exact: both parts rounded once, what Add gives.
        const Complex pair[] = {a, b};
        ASSERT_TRUE(Same(Sum(pair, 2), Add(a, b))) << Show(a) << Show(b);
        // Principal values: Re acos and Re acosh are never negative; a
        // projection is the value itself or +inf with a zero.
        ASSERT_TRUE(NotNegative(Acos(a).Re)) << Show(a);
        ASSERT_TRUE(NotNegative(Acosh(a).Re)) << Show(a);
        const Complex projected = Proj(a);
        ASSERT_TRUE(Same(projected, a) || (projected.Re == kInf && projected.Im == 0)) << Show(a);
        const Complex w = (p.Raw() & 3) == 0 ? Complex{static_cast<double>(static_cast<int>(p.Raw() % 129) - 64), 0} : b;
        const Complex power = Pow(a, w);
        if (w.Re == 0 && w.Im == 0) {
            ASSERT_TRUE(Same(power, Complex{1, 0})) << Show(a);
        }

        // The build with Dekker's split agrees with the one in use (the FMA
        // build where the processor has it), NaN payloads aside.
        Complex s = a, f = a;
        split::MultiplyAssign(s, b);
        MultiplyAssign(f, b);
        ASSERT_TRUE(Same(s, f)) << Show(a) << Show(b);
        s = a, f = a;
        split::DivideAssign(s, b);
        DivideAssign(f, b);
        ASSERT_TRUE(Same(s, f)) << Show(a) << Show(b);
        ASSERT_TRUE(Same(split::Norm(a), Norm(a)) && Same(split::Abs(a), Abs(a))) << Show(a);
        ASSERT_TRUE(Same(split::Sqrt(a), Sqrt(a)) && Same(split::Log(a), Log(a)) && Same(split::Log10(a), Log10(a)))
            << Show(a);
        using Unary = Complex (*)(Complex) noexcept;
        const std::pair<Unary, Unary> unary[] = {{Tan, split::Tan},     {Tanh, split::Tanh},   {Asin, split::Asin},
                                                 {Acos, split::Acos},   {Atan, split::Atan},   {Asinh, split::Asinh},
                                                 {Acosh, split::Acosh}, {Atanh, split::Atanh}, {Log2, split::Log2}};
        for (auto [inUse, withSplit] : unary) ASSERT_TRUE(Same(withSplit(a), inUse(a))) << Show(a);
        ASSERT_TRUE(Same(split::Pow(a, w), power)) << Show(a) << Show(w);

        // The kernels, with offsets and exponents of any size.
        double x = a.Re;
        const ValueClass scaled = ScaleByPowerOfTwo(x, static_cast<int32_t>(p.Raw()));
        ASSERT_EQ(scaled, Classify(x)) << Show(a.Re);
        x = a.Re;
        if ((Bits(x) & 0x7FF0000000000000ull) == 0) {  // zeros and subnormals only
            const int16_t normalised = NormalizeSubnormal(x);
            ASSERT_TRUE(normalised == 1 || (normalised >= -51 && normalised <= 0)) << Show(a.Re);
        }
        x = a.Re;
        const ValueClass exp = ScaledExp(x, a.Im, static_cast<int16_t>(p.Raw()));
        ASSERT_EQ(exp, Classify(x)) << Show(a);
        (void)CoshProduct(a.Re, a.Im);
        (void)SinhProduct(a.Re, a.Im);
        const double coefficients[6] = {b.Re, b.Im, a.Im, a.Re, b.Im, b.Re};
        (void)EvaluatePolynomial(a.Re, coefficients, static_cast<int>(p.Raw() % 8) - 2);
    }
}

}  // namespace
}  // namespace cmtest
