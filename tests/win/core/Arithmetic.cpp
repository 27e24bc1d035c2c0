// The elementary methods through the DLL, bit-exact, run under both x87
// precision controls: the range-edge results must not depend on it.
#include <cmath>
#include <limits>

#include "Server.h"

using cmtest::SameComplex;
using cmtest::SameValue;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// The member pointer lets one loop drive all four operations, since they share a signature.
struct Binary {
    const char* name;
    HRESULT (STDMETHODCALLTYPE IComplexMath::*method)(::Complex*, ::Complex*, ::Complex*);
    ::Complex a, b, expected;
};

class Arithmetic : public ::testing::Test {
protected:
    // Each test gets its own object. A failed assertion here keeps the test body from running, so
    // the bodies use math_ without a check.
    void SetUp() override {
        math_ = cmtest::Server::Instance().Create();
        ASSERT_TRUE(math_);
    }
    cmtest::ComPtr<IComplexMath> math_;
};

TEST_F(Arithmetic, BinaryOperationsBitExact) {
    // Several rows have an intermediate value outside the range of a double while the result is
    // inside it. In the first, both products are 1e400 and must cancel to 0, where doubles would
    // give inf - inf, a NaN. For 1e308 + 1e308i as divisor, the scaled denominator is 2e308;
    // rounded to infinity it would turn 1e-308 into 0. The -0.0 under "equal magnitudes" depends
    // on the scaling: with the ratio 1 / -1 the real part is 0 / -2, which is -0, while the
    // opposite ratio gives 0 / 2, which is +0.
    const Binary cases[] = {
        {"product cancels beyond range", &IComplexMath::Multiply, {1e200, 1e200}, {1e200, 1e200}, {0, inf}},
        {"inf times zero part", &IComplexMath::Multiply, {inf, 0}, {1, 0}, {inf, nan}},
        {"i squared", &IComplexMath::Multiply, {0, 1}, {0, 1}, {-1, 0}},
        {"numerator beyond range", &IComplexMath::Divide, {1e308, 1e308}, {1, 1}, {1e308, 0}},
        {"d held beyond the range", &IComplexMath::Divide, {1, 1}, {1e308, 1e308}, {1e-308, 0}},
        // r = 1e-330, below the range, decides the real part. Here and below
        // the correctly rounded values (mpmath).
        {"r held below the range",
         &IComplexMath::Divide,
         {1e300, 0},
         {1e-320, 1e10},
         {0x1.16c1971570c6bp-133, -0x1.485ce9e7a065fp+963}},
        {"product to double precision under every control",
         &IComplexMath::Multiply,
         {1 + 1e-9, 3},
         {1.0 / 3, 1 + 1e-12},
         {-0x1.555555549fbb1p+1, 0x1.00000002264e4p+1}},
        {"equal magnitudes", &IComplexMath::Divide, {1, 1}, {1, -1}, {-0.0, 1}},
        {"z over z", &IComplexMath::Divide, {3, 4}, {3, 4}, {1, 0}},
        {"infinite real divisor", &IComplexMath::Divide, {1, 1}, {inf, 0}, {0, 0}},
        {"infinite imaginary divisor", &IComplexMath::Divide, {1, 1}, {0, inf}, {0, -0.0}},
        {"infinite numerator", &IComplexMath::Divide, {inf, 0}, {1, 0}, {inf, nan}},
        {"sum", &IComplexMath::Add, {1.5, -0.0}, {2.25, -0.0}, {3.75, -0.0}},
        {"sum of infinities", &IComplexMath::Add, {inf, 1}, {-inf, 1}, {nan, 2}},
        {"difference", &IComplexMath::Subtract, {1, 0}, {1, -0.0}, {0, 0}},
        {"difference of zeros", &IComplexMath::Subtract, {-0.0, -0.0}, {0, 0}, {-0.0, -0.0}},
    };
    // The operands are copied because the methods take non-const pointers and the cases are const.
    for (const Binary& c : cases) {
        ::Complex a = c.a, b = c.b, r{};
        EXPECT_EQ(S_OK, (math_.Get()->*c.method)(&a, &b, &r)) << c.name;
        EXPECT_TRUE(SameComplex(r, c.expected.Re, c.expected.Im)) << c.name;
    }
}

TEST_F(Arithmetic, DivisionFailures) {
    // A zero divisor, a NaN in either part, or two infinite parts count as failures. A single
    // infinite part beside a finite one does not: the table above expects signed zeros for it.
    const ::Complex divisors[] = {{0, 0}, {-0.0, 0}, {0, -0.0}, {nan, 0}, {0, nan}, {inf, inf}, {-inf, inf}};
    for (const ::Complex& d : divisors) {
        ::Complex a{1, 1}, b = d, r{};
        // Failure shows only in the values, never in the HRESULT, so a caller has to look for NaN.
        EXPECT_EQ(S_OK, math_->Divide(&a, &b, &r));
        EXPECT_TRUE(std::isnan(r.Re) && std::isnan(r.Im)) << d.Re << ", " << d.Im;
        EXPECT_TRUE(SameValue(r.Re, r.Im)) << "one failure value in both parts";
    }
}

TEST_F(Arithmetic, NormConjPolarMake) {
    // The third row needs the sum rounded once. Each square is 2.25e-324, less than half the
    // smallest subnormal, and would round to 0 alone; together they make 4.5e-324, which rounds up
    // to 4.94e-324. The second row overflows to infinity and still returns S_OK.
    const struct {
        ::Complex a;
        double norm;
    } norms[] = {{{3, 4}, 25},
                 {{1e200, 0}, inf},
                 {{1.5e-162, 1.5e-162}, 4.9406564584124654e-324},
                 {{-0.0, 0}, 0},
                 {{1 + 1e-9, 3}, 0x1.4000000112e0cp+3}};
    for (const auto& c : norms) {
        ::Complex a = c.a;
        // No norm is negative, so a result left unwritten cannot pass.
        double r = -1;
        EXPECT_EQ(S_OK, math_->Norm(&a, &r));
        EXPECT_TRUE(SameValue(r, c.norm)) << c.a.Re << " gives " << r;
    }
    ::Complex z{1, 0}, r{};
    EXPECT_EQ(S_OK, math_->Conj(&z, &r));
    EXPECT_TRUE(SameComplex(r, 1, -0.0));
    z = {2, nan};
    EXPECT_EQ(S_OK, math_->Conj(&z, &r));
    // SameComplex treats all NaNs as equal, so the sign bit has to be compared directly.
    EXPECT_TRUE(std::signbit(r.Im) != std::signbit(nan)) << "negation flips a NaN's sign too";

    // The parts are plain products, with no special case for the angle 0: -1 times sin 0 gives
    // -0.0, and inf times sin 0 gives NaN. An infinite angle gives NaN in both parts even when rho
    // is 0.
    const struct {
        double rho, theta, re, im;
    } polars[] = {{2, 0, 2, 0}, {-1, 0, -1, -0.0}, {inf, 0, inf, nan}, {0, inf, nan, nan}};
    for (const auto& c : polars) {
        EXPECT_EQ(S_OK, math_->Polar(c.rho, c.theta, &r));
        EXPECT_TRUE(SameComplex(r, c.re, c.im)) << c.rho << ", " << c.theta;
    }
    EXPECT_EQ(S_OK, math_->Make(-0.0, 2.5, &r));
    EXPECT_TRUE(SameComplex(r, -0.0, 2.5));
}

// The C runtime DLL's sine and cosine, accurate for large arguments.
TEST_F(Arithmetic, PolarUsesAccurateSineAndCosine) {
    ::Complex r{};
    // 1e22 is exactly representable as a double, so the expected values belong to this very angle.
    // It lies beyond 2^63, the limit of the x87 sine and cosine instructions, and reducing it with
    // a pi of too few digits would lose the whole result.
    ASSERT_EQ(S_OK, math_->Polar(1, 1e22, &r));
    EXPECT_NEAR(r.Im, -0.8522008497671888, 1e-15);
    EXPECT_NEAR(r.Re, 0.5232147853951389, 1e-15);
}

// Both parts must be computed before either is stored. For i times i, storing -1 in Re first would
// make the imaginary part -1 * 1 + 1 * -1 = -2 instead of 0.
TEST_F(Arithmetic, ResultMayBeAnOperand) {
    ::Complex z{1, 2}, w{3, 4};
    ASSERT_EQ(S_OK, math_->Add(&z, &w, &z));
    EXPECT_TRUE(SameComplex(z, 4, 6));
    z = {3, 4};
    ASSERT_EQ(S_OK, math_->Divide(&z, &z, &z));
    EXPECT_TRUE(SameComplex(z, 1, 0));
    z = {0, 1};
    ASSERT_EQ(S_OK, math_->Multiply(&z, &z, &z));
    EXPECT_TRUE(SameComplex(z, -1, 0));
    z = {5, 7};
    ASSERT_EQ(S_OK, math_->Conj(&z, &z));
    EXPECT_TRUE(SameComplex(z, 5, -7));
    z = {3, 4};
    // Norm writes one double, so with Re as its target Im must keep its 4.
    ASSERT_EQ(S_OK, math_->Norm(&z, &z.Re));
    EXPECT_TRUE(SameComplex(z, 25, 4));
    // The result overlapping the operand by half a record.
    double buffer[3] = {1, 2, 99};
    // Here out->Re is the same double as in->Im. If Conj stored the 1 before reading the 2,
    // buffer[2] would end as -1 instead of -2.
    auto* in = reinterpret_cast<::Complex*>(&buffer[0]);
    auto* out = reinterpret_cast<::Complex*>(&buffer[1]);
    ASSERT_EQ(S_OK, math_->Conj(in, out));
    EXPECT_TRUE(SameValue(buffer[1], 1) && SameValue(buffer[2], -2));
}

// A null pointer argument gets E_POINTER and nothing is written.
TEST_F(Arithmetic, NullPointersRefused) {
    ::Complex a{1, 2}, r{7, 7};
    // The sevens in d and r are markers, compared at the end of the test to show that no refused
    // call wrote a result.
    double d = 7;
    EXPECT_EQ(E_POINTER, math_->Make(1, 2, nullptr));
    EXPECT_EQ(E_POINTER, math_->Add(nullptr, &a, &r));
    EXPECT_EQ(E_POINTER, math_->Subtract(&a, nullptr, &r));
    EXPECT_EQ(E_POINTER, math_->Multiply(&a, &a, nullptr));
    EXPECT_EQ(E_POINTER, math_->Divide(nullptr, nullptr, &r));
    EXPECT_EQ(E_POINTER, math_->Norm(nullptr, &d));
    EXPECT_EQ(E_POINTER, math_->Abs(&a, nullptr));
    EXPECT_EQ(E_POINTER, math_->Arg(nullptr, &d));
    EXPECT_EQ(E_POINTER, math_->Conj(&a, nullptr));
    EXPECT_EQ(E_POINTER, math_->Polar(1, 2, nullptr));
    // These eight share one signature, so each is tried with a null operand and then with a null
    // result.
    HRESULT (STDMETHODCALLTYPE IComplexMath::*unary[])(::Complex*, ::Complex*) = {
        &IComplexMath::Sqrt, &IComplexMath::Cos, &IComplexMath::Cosh, &IComplexMath::Sin, &IComplexMath::Sinh,
        &IComplexMath::Exp, &IComplexMath::Log, &IComplexMath::Log10};
    for (auto method : unary) {
        EXPECT_EQ(E_POINTER, (math_.Get()->*method)(nullptr, &r));
        EXPECT_EQ(E_POINTER, (math_.Get()->*method)(&a, nullptr));
    }
    EXPECT_TRUE(SameComplex(r, 7, 7));
    EXPECT_TRUE(SameValue(d, 7));
}

}  // namespace
