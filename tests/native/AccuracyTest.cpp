// Accuracy against GNU MPC: error bounds in ULP per function and region that
// the methods meet (measured over 10^5 arguments per region, bounds with
// headroom). Every function is measured under the 64-, 53- and
// 24-bit x87 precision controls alike. Where a method gives up
// accuracy by design the error is printed and a bound is asserted only on the
// measure that the method does control:
//   - Log10's imaginary part carries atan2's error, scaled by log10(e) into a
//     finer binade.
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "Accuracy.h"
#include "TestSupport.h"

#ifndef CM_ACCURACY_SAMPLES
// Arguments per function, region and precision. The #ifndef lets a build define a larger number,
// for instance 100000 to repeat the measurement behind the bounds.
#define CM_ACCURACY_SAMPLES 1000
#endif

namespace accuracy {
namespace {

// Serves as a marker rather than a limit: CheckStats returns at once when it sees it, so
// misrounded results and failures go unchecked for that part too, and PrintStats labels the line
// as not bounded.
constexpr double kPrintOnly = std::numeric_limits<double>::infinity();

// One region's limits for one function. A 0 for im or extra is a filler where the test does not
// read it: im is skipped when IsReal(f) holds, and extra is read for Multiply, Divide, Log and
// Log10 alone.
struct Bound {
    Region region;
    double re, im;   // componentwise ULP bounds (kPrintOnly: measured and printed)
    double extra;    // normwise (Multiply, Divide) or absolute (Log, Log10) bound
    bool spurious;   // infinite results for finite exact values allowed (by design)
};

// A region that is not listed is not measured for that function. UnitCircle, for example, is
// listed for Abs, Log and Log10.
struct FunctionBounds {
    Function function;
    std::vector<Bound> bounds;
};

const double P = kPrintOnly;

// The table is built on the first call and lives until the program ends, so the reference stays
// valid.
const std::vector<FunctionBounds>& AllBounds() {
    static const std::vector<FunctionBounds> table = {
        {Function::Multiply,
         {{Region::Moderate, 1.0, 1.0, 1.0, false},
          {Region::Whole, 1.0, 1.0, 1.0, false},
          {Region::OverflowEdge, 1.0, 1.0, 1.0, false},
          {Region::Tiny, 1.0, 1.0, 1.0, false}}},
        {Function::Divide,
         {{Region::Moderate, 2.0, 2.0, 2.0, false},
          {Region::Whole, 2.0, 2.0, 2.0, false},
          {Region::OverflowEdge, 2.0, 2.0, 2.0, false},
          {Region::Tiny, 2.0, 2.0, 2.0, false}}},
        {Function::Norm,
         {{Region::Moderate, 0.51, 0, 0, false},
          {Region::Whole, 0.51, 0, 0, false},
          {Region::OverflowEdge, 0.51, 0, 0, false},
          {Region::Tiny, 0.51, 0, 0, false}}},
        {Function::Abs,
         {{Region::Moderate, 0.51, 0, 0, false},
          {Region::Whole, 0.51, 0, 0, false},
          {Region::OverflowEdge, 0.51, 0, 0, false},
          {Region::UnitCircle, 0.51, 0, 0, false},
          {Region::Tiny, 0.51, 0, 0, false}}},
        {Function::Arg,
         {{Region::Moderate, 1.0, 0, 0, false},
          {Region::Whole, 1.0, 0, 0, false},
          {Region::OverflowEdge, 1.0, 0, 0, false},
          {Region::BranchCut, 1.0, 0, 0, false},
          {Region::Tiny, 1.0, 0, 0, false}}},
        {Function::Sqrt,
         {{Region::Moderate, 1.0, 1.0, 0, false},
          {Region::Whole, 1.0, 1.0, 0, false},
          {Region::OverflowEdge, 1.0, 1.0, 0, false},
          {Region::BranchCut, 1.0, 1.0, 0, false},
          {Region::Tiny, 1.0, 1.0, 0, false}}},
        {Function::Log,
         {{Region::Moderate, 1.0, 1.0, 1.0, false},
          {Region::Whole, 1.0, 1.0, 1.0, false},
          {Region::OverflowEdge, 1.0, 1.0, 1.0, false},
          {Region::UnitCircle, 1.0, 1.0, 1.0, false},
          {Region::BranchCut, 1.0, 1.0, 1.0, false},
          {Region::Tiny, 1.0, 1.0, 1.0, false}}},
        {Function::Log10,
         {{Region::Moderate, 1.0, 2.0, 1.0, false},
          {Region::Whole, 1.0, 2.0, 1.0, false},
          {Region::OverflowEdge, 1.0, 2.0, 1.0, false},
          {Region::UnitCircle, 1.0, 2.0, 1.0, false},
          {Region::BranchCut, 1.0, 2.0, 1.0, false},
          {Region::Tiny, 1.0, 2.0, 1.0, false}}},
        {Function::Exp,
         {{Region::Moderate, 2.0, 2.0, 0, false},
          {Region::Whole, 2.0, 2.0, 0, false},
          {Region::OverflowEdge, 2.0, 2.0, 0, false},
          {Region::Tiny, 1.0, 1.0, 0, false}}},
    };
    return table;
}

// The circular and hyperbolic functions share their bounds.
std::vector<Bound> TrigBounds() {
    // Near zero the limit is tighter, 1 ULP instead of 2, as for Exp in the table above.
    return {{Region::Moderate, 2.0, 2.0, 0, false},
            {Region::Whole, 2.0, 2.0, 0, false},
            {Region::OverflowEdge, 2.0, 2.0, 0, false},
            {Region::Tiny, 1.0, 1.0, 0, false}};
}

// The label used in failure traces and printed lines. Any value other than Extended and Double
// reads as 24-bit.
const char* Name(cmtest::Precision p) {
    return p == cmtest::Precision::Extended ? "x87 64-bit" : p == cmtest::Precision::Double ? "x87 53-bit" : "x87 24-bit";
}

// Looks in three places: the shared circular and hyperbolic limits, Polar's own list, then the
// table. A function found in none gets an empty list, which leaves the test no region to loop
// over, so a new function needs an entry here to be measured.
std::vector<Bound> BoundsOf(Function f) {
    if (f == Function::Cos || f == Function::Cosh || f == Function::Sin || f == Function::Sinh) return TrigBounds();
    if (f == Function::Polar) {
        return {{Region::Moderate, 2.0, 2.0, 0, false},
                {Region::Whole, 2.0, 2.0, 0, false},
                {Region::OverflowEdge, 2.0, 2.0, 0, false}};
    }
    for (const FunctionBounds& fb : AllBounds()) {
        if (fb.function == f) return fb.bounds;
    }
    return {};
}

// Applies three separate demands to one part. The misrounded count is stricter than the ULP limit:
// a result rounded to nearest is off by at most half an ULP, so a part 0.8 ULP off would meet a
// limit of 1.0 and still fail here.
void CheckStats(const char* part, const Stats& s, double bound, Function f) {
    if (bound == kPrintOnly) return;
    EXPECT_LE(s.max, bound) << part << ": worst at " << Describe(s.worstA, s.worstB, f);
    EXPECT_EQ(s.misrounded, 0) << part << ": not the exact value rounded to nearest";
    EXPECT_EQ(s.failures, 0) << part << ": NaN or a finite result for an exact value beyond the range";
}

// A part with nothing compared has no mean, so its line is left out.
void PrintStats(const char* part, const Stats& s, double bound) {
    if (s.count == 0) return;
    std::printf("    %-9s max %10.4g  mean %7.4f  over %lld%s\n", part, s.max, s.Mean(),
                static_cast<long long>(s.count), bound == kPrintOnly ? "  (measured, not bounded)" : "");
}

// The fixture holds no state; it carries the function under test as the parameter.
class VersusMpc : public ::testing::TestWithParam<Function> {};

TEST_P(VersusMpc, WithinBoundsInEveryRegion) {
    const Function f = GetParam();
    // BoundsOf does not take the precision, so the same limits must hold under all three settings.
    for (const cmtest::Precision precision :
         {cmtest::Precision::Extended, cmtest::Precision::Double, cmtest::Precision::Single}) {
        for (const Bound& b : BoundsOf(f)) {
            // CheckStats reports failures from its own lines, so the trace is what tells which
            // function, region and precision they belong to.
            SCOPED_TRACE(std::string(Name(f)) + ", " + Name(b.region) + ", " + Name(precision));
            const Measurement m = Measure(f, b.region, CM_ACCURACY_SAMPLES, 20261220, precision);
            std::printf("%s, %s, %s:\n", Name(f), Name(b.region), Name(precision));
            PrintStats("Re", m.re, b.re);
            if (!IsReal(f)) PrintStats("Im", m.im, b.im);
            // The same choice of functions as in AccuracyReport.cpp; keep the two in step so that
            // the report shows the measures that are bounded here.
            const bool normwise = f == Function::Multiply || f == Function::Divide;
            const bool absolute = f == Function::Log || f == Function::Log10;
            if (normwise) PrintStats("normwise", m.normwise, b.extra);
            if (absolute) PrintStats("absolute", m.absolute, b.extra);
            CheckStats("Re", m.re, b.re, f);
            if (!IsReal(f)) CheckStats("Im", m.im, b.im, f);
            if (normwise) CheckStats("normwise", m.normwise, b.extra, f);
            if (absolute) CheckStats("absolute", m.absolute, b.extra, f);
            // Infinite results for finite exact values are left out of max and mean, so the ULP
            // limits cannot notice them. They need this check of their own.
            if (!b.spurious) {
                EXPECT_EQ(m.re.spurious + m.im.spurious, 0) << "an infinite result for a finite value";
            }
            // Without a single comparison max would prove nothing and the limits could be met by
            // an empty region. Agreed overflows count as comparisons here, since a region at the
            // edge of the range may yield many of them.
            EXPECT_GT(m.re.count + m.re.overflows, 0) << "the region produced nothing to compare";
        }
    }
}

// GoogleTest builds the test's name from this string, which must be unique and free of spaces and
// punctuation. A run can then be filtered by function name instead of by index.
INSTANTIATE_TEST_SUITE_P(All, VersusMpc, ::testing::ValuesIn(AllFunctions()),
                         [](const ::testing::TestParamInfo<Function>& info) { return std::string(Name(info.param)); });

}  // namespace
}  // namespace accuracy
