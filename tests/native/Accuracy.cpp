// The MPC oracle, the argument generators of the regions and the ULP measure.
#include "Accuracy.h"

#include <mpc.h>
#include <mpfr.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace accuracy {
namespace {

using cmtest::Random;

constexpr mpfr_prec_t kPrecision = 160;  // the oracle's working precision
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.141592653589793;

// MPFR with the widest exponent range, so that nothing the oracle forms
// overflows or underflows before it is measured.
struct Oracle {
    Oracle() {
        mpfr_set_emin(mpfr_get_emin_min());
        mpfr_set_emax(mpfr_get_emax_max());
        mpc_init2(z, kPrecision);
        mpc_init2(w, kPrecision);
        mpc_init2(out, kPrecision);
        mpfr_inits2(kPrecision, t, u, nullptr);
        // Twice the working precision keeps the difference between a double and a 160-bit value of
        // similar size exact, so the measured error is not itself rounded before it is scaled.
        mpfr_inits2(2 * kPrecision, diff, diff2, nullptr);
    }
    ~Oracle() {
        mpc_clear(z);
        mpc_clear(w);
        mpc_clear(out);
        mpfr_clears(t, u, diff, diff2, nullptr);
    }
    Oracle(const Oracle&) = delete;
    Oracle& operator=(const Oracle&) = delete;
    mpc_t z, w, out;
    mpfr_t t, u, diff, diff2;
};

// Built on first use and then shared. Its members are scratch space that every measurement
// overwrites, so two threads must not measure at the same time.
Oracle& TheOracle() {
    static Oracle oracle;
    return oracle;
}

// |ours - exact| in ULP of the exact value: the spacing of doubles in its
// binade, 2^-1074 at the bottom of the range and 2^971 beyond the top. An
// infinite result counts as +-2^1024 (the value after the largest double).
double UlpError(double ours, mpfr_srcptr exact, mpfr_ptr diff) {
    // Infinity marks a NaN result, which ComparePart then counts as a failure.
    if (std::isnan(ours)) return kInf;
    if (std::isinf(ours))
        mpfr_set_si_2exp(diff, ours > 0 ? 1 : -1, 1024, MPFR_RNDN);
    else
        mpfr_set_d(diff, ours, MPFR_RNDN);
    mpfr_sub(diff, diff, exact, MPFR_RNDN);
    mpfr_abs(diff, diff, MPFR_RNDN);
    long ulpExponent = -1074;
    if (!mpfr_zero_p(exact)) {
        // MPFR keeps its significand in [1/2, 1), so its exponent is one above the binade: 1.0 has
        // exponent 1 and binade 0, which makes the unit 2^-52.
        const long binade = static_cast<long>(mpfr_get_exp(exact)) - 1;  // exact = 1.f * 2^binade
        // The lower clamp gives subnormals their fixed spacing: an exact value near 2^-1030 is
        // treated as binade -1022, and its unit is 2^-1074.
        ulpExponent = (binade < -1022 ? -1022 : binade > 1023 ? 1023 : binade) - 52;
    }
    mpfr_mul_2si(diff, diff, -ulpExponent, MPFR_RNDN);
    return mpfr_get_d(diff, MPFR_RNDN);
}

// One part: records its error, or the agreement of an overflow.
void ComparePart(Stats& s, double ours, mpfr_srcptr exact, Complex a, Complex b, mpfr_ptr diff) {
    // An undefined exact value has no error to measure, so all that is checked is that ours is a
    // NaN too; agreement is not counted anywhere.
    if (mpfr_nan_p(exact)) {
        if (!std::isnan(ours)) ++s.failures;
        return;
    }
    // Rounding to nearest decides what counts as beyond the range: an exact value slightly above
    // the largest double still rounds down to it and is compared as finite.
    const double rounded = mpfr_get_d(exact, MPFR_RNDN);
    if (std::isinf(rounded)) {  // beyond the range: any infinity agrees (the sign is the method's)
        if (std::isinf(ours))
            ++s.overflows;
        else
            ++s.failures;
        return;
    }
    // Returns before Add, since one infinite error would swamp both the maximum and the mean.
    if (std::isinf(ours)) {
        ++s.spurious;
        return;
    }
    const double e = UlpError(ours, exact, diff);
    // Besides a NaN, this catches a finite result so far off that its error in ULP exceeds the
    // range of a double. Such a part still goes on to Add, so the maximum becomes infinite as
    // well.
    if (std::isinf(e)) ++s.failures;
    // The 160-bit oracle rounded once more to double: a tie it could misplace
    // would need 107 equal bits after the 53rd. Zeros are left out (their
    // signs are the functions' conventions).
    if (!mpfr_zero_p(exact) && ours != rounded) ++s.misrounded;
    s.Add(e, a, b);
}

// |ours - exact| of the complex value, in ULP of |exact|.
void CompareNormwise(Stats& s, Complex ours, mpc_srcptr exact, Complex a, Complex b, Oracle& o) {
    // Infinities, NaNs and zero moduli are skipped without a count, because ComparePart has
    // already judged each part and there would be no usable unit here.
    if (!std::isfinite(ours.Re) || !std::isfinite(ours.Im)) return;
    if (!mpfr_number_p(mpc_realref(exact)) || !mpfr_number_p(mpc_imagref(exact))) return;
    mpc_abs(o.u, exact, MPFR_RNDN);
    // Both parts can be finite while the modulus is not: two parts of 1.5 * 2^1023 have a modulus
    // of about 2.1 * 2^1023, beyond the largest double.
    if (std::isinf(mpfr_get_d(o.u, MPFR_RNDN)) || mpfr_zero_p(o.u)) return;
    mpfr_set_d(o.diff, ours.Re, MPFR_RNDN);
    mpfr_sub(o.diff, o.diff, mpc_realref(exact), MPFR_RNDN);
    mpfr_set_d(o.diff2, ours.Im, MPFR_RNDN);
    mpfr_sub(o.diff2, o.diff2, mpc_imagref(exact), MPFR_RNDN);
    mpfr_hypot(o.t, o.diff, o.diff2, MPFR_RNDN);
    const long binade = static_cast<long>(mpfr_get_exp(o.u)) - 1;
    // No upper clamp is needed, since a modulus that reaches 2^1024 has already returned above.
    const long ulpExponent = (binade < -1022 ? -1022 : binade) - 52;
    mpfr_mul_2si(o.t, o.t, -ulpExponent, MPFR_RNDN);
    s.Add(mpfr_get_d(o.t, MPFR_RNDN), a, b);
}

// |ours - exact| in ULP of max(|exact|, 1): the relative error from 1 up,
// the absolute error in units of 2^-52 below.
void CompareAbsolute(Stats& s, double ours, mpfr_srcptr exact, Complex a, Complex b, mpfr_ptr diff) {
    if (!std::isfinite(ours) || !mpfr_number_p(exact)) return;
    mpfr_set_d(diff, ours, MPFR_RNDN);
    mpfr_sub(diff, diff, exact, MPFR_RNDN);
    mpfr_abs(diff, diff, MPFR_RNDN);
    // The logarithm of a number on the unit circle is near 0 in its real part, where the ULP of
    // the exact value shrinks without limit. Holding the binade at 0 or above keeps the unit at
    // 2^-52 there.
    const long binade = mpfr_zero_p(exact) ? 0 : static_cast<long>(mpfr_get_exp(exact)) - 1;
    // For an exact value of 5 the binade is 2 and the shift 50, so the unit is 2^-50, the same as
    // in UlpError. For 0.001 the shift stays at 52.
    mpfr_mul_2si(diff, diff, 52 - (binade > 0 ? binade : 0), MPFR_RNDN);
    s.Add(mpfr_get_d(diff, MPFR_RNDN), a, b);
}

// A normal double of any binade, random sign.
double AnyNormal(Random& random) {
    for (;;) {
        const double x = cmtest::FromBits(random.Next());
        // Zeros, subnormals, infinities and NaNs are drawn again, so the loop returns nothing but
        // normal doubles.
        if (std::isnormal(x)) return x;
    }
}

double Edge(Random& random) {  // 700 to 711, random sign
    // e^x leaves the range at about 709.78 and cosh and sinh at about 710.48, so the interval lies
    // on both sides of each limit. With a negative sign, e^x passes into the subnormals below
    // about -708.4.
    const double x = random.Uniform(700, 711);
    return random.Coin() ? -x : x;
}

// The arguments of one call: a (and b for Multiply, Divide); Polar takes
// rho = a.Re and theta = a.Im.
void Generate(Function f, Region r, Random& random, Complex& a, Complex& b) {
    auto moderate = [&] { return random.LogUniform(-8, 8); };
    // Functions of one argument keep this zero, so b has a defined value when Stats records the
    // worst case.
    b = {0, 0};
    switch (r) {
        case Region::Moderate:
            a = {moderate(), moderate()};
            b = {moderate(), moderate()};
            return;
        case Region::Whole:
            a = {AnyNormal(random), AnyNormal(random)};
            b = {AnyNormal(random), AnyNormal(random)};
            return;
        case Region::Tiny:
            a = {random.LogUniform(-1074, -1000), random.LogUniform(-1074, -1000)};
            b = {random.LogUniform(-1074, -1000), random.LogUniform(-1074, -1000)};
            // A tiny number over a tiny number often gives an ordinary quotient. The moderate
            // divisor makes the quotient itself tiny, which tests results that end up subnormal.
            if (f == Function::Divide && random.Coin()) b = {moderate(), moderate()};
            return;
        case Region::OverflowEdge:
            switch (f) {
                case Function::Exp:
                case Function::Cosh:
                case Function::Sinh:
                    // The moderate imaginary part matters too: e^710 is about 2.2e308 and
                    // overflows alone, but times a cosine of 0.5 it is about 1.1e308 and fits. An
                    // implementation that forms the exponential first would lose such results.
                    a = {Edge(random), moderate()};
                    return;
                case Function::Cos:
                case Function::Sin:
                    // Cosine and sine grow with the imaginary part, so the two arguments change
                    // places compared with the hyperbolic functions.
                    a = {moderate(), Edge(random)};
                    return;
                case Function::Multiply:  // products near the largest double
                    // Products of two parts run from 2^1010 to 2^1024, and each result part adds
                    // or subtracts two of them, so both finite and overflowing results occur.
                    a = {random.LogUniform(505, 512), random.LogUniform(505, 512)};
                    b = {random.LogUniform(505, 512), random.LogUniform(505, 512)};
                    return;
                case Function::Divide:  // a huge numerator, or both operands huge
                    a = {random.LogUniform(1000, 1024), random.LogUniform(1000, 1024)};
                    // With both operands huge the quotient is usually ordinary, although |b|^2
                    // would be far beyond the range; a method that forms it directly would fail
                    // here.
                    b = random.Coin() ? Complex{moderate(), moderate()}
                                      : Complex{random.LogUniform(1000, 1024), random.LogUniform(1000, 1024)};
                    return;
                case Function::Polar:
                    a = {random.LogUniform(1000, 1024), moderate()};
                    return;
                default:
                    a = {random.LogUniform(1000, 1024), random.LogUniform(1000, 1024)};
                    if (random.Int(0, 3) == 0) a.Im = moderate();  // one part far below the other
                    return;
            }
        case Region::UnitCircle: {
            const double d = random.LogUniform(-52, -1), theta = random.Uniform(-kPi, kPi);
            // Rounding moves the point slightly off the intended radius. That does no harm, since
            // the oracle is given the same rounded parts and not d or theta.
            a = {(1 + d) * std::cos(theta), (1 + d) * std::sin(theta)};
            return;
        }
        case Region::BranchCut: {
            const double re = -std::fabs(moderate());
            // Scaling by re keeps the point close to the negative axis at any magnitude: |Im| is
            // at most half of |Re| and goes down to 2^-60 of it.
            double im = random.LogUniform(-60, -1) * re;
            // On the cut itself the sign of the zero picks the side: the argument of -1 is pi with
            // +0 and -pi with -0.
            if (random.Int(0, 9) == 0) im = random.Coin() ? 0.0 : -0.0;
            a = {re, im};
            return;
        }
    }
}

}  // namespace

void Stats::Add(double ulp, Complex a, Complex b) {
    ++count;
    sum += ulp;
    // The test on count lets the first sample set the worst arguments even when its error is 0, so
    // they always belong to a call that was really measured.
    if (ulp > max || count == 1) {
        max = ulp;
        worstA = a;
        worstB = b;
    }
}

const std::vector<Function>& AllFunctions() {
    static const std::vector<Function> all = {
        Function::Multiply, Function::Divide, Function::Norm, Function::Abs,  Function::Arg,
        Function::Sqrt,     Function::Log,    Function::Log10, Function::Exp, Function::Cos,
        Function::Cosh,     Function::Sin,    Function::Sinh, Function::Polar,
    };
    return all;
}

const std::vector<Region>& AllRegions() {
    static const std::vector<Region> all = {Region::Moderate,   Region::Whole,     Region::OverflowEdge,
                                            Region::UnitCircle, Region::BranchCut, Region::Tiny};
    return all;
}

const char* Name(Function f) {
    switch (f) {
        case Function::Multiply: return "Multiply";
        case Function::Divide: return "Divide";
        case Function::Norm: return "Norm";
        case Function::Abs: return "Abs";
        case Function::Arg: return "Arg";
        case Function::Sqrt: return "Sqrt";
        case Function::Log: return "Log";
        case Function::Log10: return "Log10";
        case Function::Exp: return "Exp";
        case Function::Cos: return "Cos";
        case Function::Cosh: return "Cosh";
        case Function::Sin: return "Sin";
        case Function::Sinh: return "Sinh";
        case Function::Polar: return "Polar";
    }
    return "?";
}

const char* Name(Region r) {
    switch (r) {
        case Region::Moderate: return "moderate";
        case Region::Whole: return "whole range";
        case Region::OverflowEdge: return "overflow edge";
        case Region::UnitCircle: return "unit circle";
        case Region::BranchCut: return "branch cut";
        case Region::Tiny: return "tiny";
    }
    return "?";
}

// Decides whether Measure looks at the imaginary part; a new function with a real result must be
// added here.
bool IsReal(Function f) { return f == Function::Norm || f == Function::Abs || f == Function::Arg; }

// The special regions are limited to the functions they are meant to strain. The remaining three
// regions apply to every function.
bool Applies(Function f, Region r) {
    switch (r) {
        case Region::UnitCircle: return f == Function::Log || f == Function::Log10 || f == Function::Abs;
        case Region::BranchCut:
            return f == Function::Sqrt || f == Function::Log || f == Function::Log10 || f == Function::Arg;
        case Region::Tiny: return f != Function::Polar;
        default: return true;
    }
}

std::string Describe(Complex a, Complex b, Function f) {
    // A double in %a form takes at most 24 characters, so four of them with punctuation come to
    // about 106 and fit.
    char buffer[160];
    // %a prints the exact bits in hexadecimal, so a reported worst case can be pasted back into
    // code and reproduce the same call.
    if (f == Function::Multiply || f == Function::Divide)
        std::snprintf(buffer, sizeof buffer, "(%a, %a), (%a, %a)", a.Re, a.Im, b.Re, b.Im);
    else if (f == Function::Polar)
        std::snprintf(buffer, sizeof buffer, "rho %a, theta %a", a.Re, a.Im);
    else
        std::snprintf(buffer, sizeof buffer, "(%a, %a)", a.Re, a.Im);
    return buffer;
}

// Each round draws arguments, runs our function, has MPC compute the same value at 160 bits, and
// files the differences in the Stats they belong to. The same seed, function and region give the
// same arguments for every precision setting, so runs under different settings can be compared.
Measurement Measure(Function f, Region r, int n, uint64_t seed, cmtest::Precision precision) {
    Oracle& o = TheOracle();
    // The function and the region are mixed into separate bits of the seed, so each pair draws its
    // own sequence, whichever pairs ran before it.
    Random random(seed ^ (static_cast<uint64_t>(f) << 40) ^ (static_cast<uint64_t>(r) << 48));
    Measurement m;
    for (int i = 0; i < n; ++i) {
        Complex a, b;
        Generate(f, r, random, a, b);
        // Ours, under the requested precision control only.
        Complex ours{0, 0};
        {
            // The block ends the scope before any oracle or comparison code runs, which leaves the
            // precision setting to our function alone.
            cmtest::ScopedPrecision scope(precision);
            switch (f) {
                // The two assigning operators work in place, so ours starts as a copy and a stays
                // intact for the oracle and the report.
                case Function::Multiply: ours = a; cm::MultiplyAssign(ours, b); break;
                case Function::Divide: ours = a; cm::DivideAssign(ours, b); break;
                case Function::Norm: ours.Re = cm::Norm(a); break;
                case Function::Abs: ours.Re = cm::Abs(a); break;
                case Function::Arg: ours.Re = cm::Arg(a); break;
                case Function::Sqrt: ours = cm::Sqrt(a); break;
                case Function::Log: ours = cm::Log(a); break;
                case Function::Log10: ours = cm::Log10(a); break;
                case Function::Exp: ours = cm::Exp(a); break;
                case Function::Cos: ours = cm::Cos(a); break;
                case Function::Cosh: ours = cm::Cosh(a); break;
                case Function::Sin: ours = cm::Sin(a); break;
                case Function::Sinh: ours = cm::Sinh(a); break;
                case Function::Polar: ours = cm::Polar(a.Re, a.Im); break;
            }
        }
        // The exact value. On the negative real axis the square root takes
        // Im = -0 as the upper side of the cut (its real part carries the -0).
        const bool upperSide = f == Function::Sqrt && a.Re < 0 && a.Im == 0;
        // Doubles fit into 160 bits unchanged, so the oracle starts from exactly our arguments.
        // For the square root of (-4, -0) it is given (-4, +0) and returns 0 + 2i.
        mpc_set_d_d(o.z, a.Re, upperSide ? 0.0 : a.Im, MPC_RNDNN);
        mpc_set_d_d(o.w, b.Re, b.Im, MPC_RNDNN);
        switch (f) {
            case Function::Multiply: mpc_mul(o.out, o.z, o.w, MPC_RNDNN); break;
            case Function::Divide: mpc_div(o.out, o.z, o.w, MPC_RNDNN); break;
            // The functions with a real result fill just the real part of out; the imaginary part
            // still holds an earlier value and must not be compared.
            case Function::Norm: mpc_norm(mpc_realref(o.out), o.z, MPFR_RNDN); break;
            case Function::Abs: mpc_abs(mpc_realref(o.out), o.z, MPFR_RNDN); break;
            case Function::Arg: mpc_arg(mpc_realref(o.out), o.z, MPFR_RNDN); break;
            case Function::Sqrt: mpc_sqrt(o.out, o.z, MPC_RNDNN); break;
            case Function::Log: mpc_log(o.out, o.z, MPC_RNDNN); break;
            case Function::Log10: mpc_log10(o.out, o.z, MPC_RNDNN); break;
            case Function::Exp: mpc_exp(o.out, o.z, MPC_RNDNN); break;
            case Function::Cos: mpc_cos(o.out, o.z, MPC_RNDNN); break;
            case Function::Cosh: mpc_cosh(o.out, o.z, MPC_RNDNN); break;
            case Function::Sin: mpc_sin(o.out, o.z, MPC_RNDNN); break;
            case Function::Sinh: mpc_sinh(o.out, o.z, MPC_RNDNN); break;
            case Function::Polar:
                // The sine goes to u and the cosine to t. Both are free again once the products
                // are formed, which matters because CompareNormwise uses them as scratch.
                mpfr_sin_cos(o.u, o.t, mpc_imagref(o.z), MPFR_RNDN);
                mpfr_mul(mpc_realref(o.out), o.t, mpc_realref(o.z), MPFR_RNDN);
                mpfr_mul(mpc_imagref(o.out), o.u, mpc_realref(o.z), MPFR_RNDN);
                break;
        }
        ComparePart(m.re, ours.Re, mpc_realref(o.out), a, b, o.diff);
        if (!IsReal(f)) ComparePart(m.im, ours.Im, mpc_imagref(o.out), a, b, o.diff);
        // Cancellation can leave one part of a product or quotient with a large error of its own
        // while the complex value is still accurate, so these two are also measured as a whole.
        if (f == Function::Multiply || f == Function::Divide) CompareNormwise(m.normwise, ours, o.out, a, b, o);
        if (f == Function::Log || f == Function::Log10)
            CompareAbsolute(m.absolute, ours.Re, mpc_realref(o.out), a, b, o.diff);
    }
    return m;
}

}  // namespace accuracy

namespace accuracy {

// Lends the oracle's diff as scratch, so exact may come with any precision. The first use also
// builds the oracle, which widens MPFR's exponent range for the caller's later computations.
void ComparePartAgainst(Stats& s, double ours, mpfr_srcptr exact, Complex a, Complex b) {
    ComparePart(s, ours, exact, a, b, TheOracle().diff);
}

}  // namespace accuracy
