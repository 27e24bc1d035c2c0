// Accuracy of the core's finite results against GNU MPC: the error of each
// result part in ULP of the exact value, over random arguments in regions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Complex.h"
#include "Support.h"

namespace accuracy {

using cm::Complex;

enum class Function { Multiply, Divide, Norm, Abs, Arg, Sqrt, Log, Log10, Exp, Cos, Cosh, Sin, Sinh, Polar };
enum class Region {
    Moderate,      // parts of magnitude 2^-8 to 2^8
    Whole,         // any normal double in each part
    OverflowEdge,  // the hyperbolic argument 700 to 711; elsewhere parts near the largest double
    UnitCircle,    // |z| = 1 + d, 2^-52 <= |d| < 1/2 (logarithms)
    BranchCut,     // Re < 0, |Im| << |Re| or Im = +-0 (square root, logarithms)
    Tiny,          // parts below 2^-1000, subnormals included
};

const std::vector<Function>& AllFunctions();
const std::vector<Region>& AllRegions();
const char* Name(Function f);
const char* Name(Region r);
bool IsReal(Function f);  // one result part: Norm, Abs, Arg
bool Applies(Function f, Region r);

struct Stats {
    int64_t count = 0;      // parts compared (exact value finite in double)
    double max = 0;         // largest error, ULP
    double sum = 0;         // for the mean
    int64_t overflows = 0;  // exact value beyond the range, ours infinite
    int64_t failures = 0;   // NaN, or finite against an exact value beyond the range
    int64_t spurious = 0;   // infinite against a finite exact value (not in max and mean)
    int64_t misrounded = 0; // nonzero finite parts other than the exact value rounded to nearest
    Complex worstA{0, 0}, worstB{0, 0};
    double Mean() const { return count != 0 ? sum / static_cast<double>(count) : 0; }
    void Add(double ulp, Complex a, Complex b);
};

struct Measurement {
    Stats re, im;
    Stats normwise;  // Multiply, Divide: error of the complex result in ULP of its modulus
    Stats absolute;  // Log, Log10: error of Re in ULP of max(|exact|, 1): absolute near |z| = 1
};

// Runs f over n random arguments of region r (seeded), under the given x87
// precision control.
Measurement Measure(Function f, Region r, int n, uint64_t seed, cmtest::Precision precision);

std::string Describe(Complex a, Complex b, Function f);

}  // namespace accuracy

#include <mpfr.h>

namespace accuracy {

// One result part against its exact value, as Measure compares it: for
// harnesses of further functions with oracles and regions of their own.
void ComparePartAgainst(Stats& s, double ours, mpfr_srcptr exact, Complex a, Complex b);

}  // namespace accuracy
