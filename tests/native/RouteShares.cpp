// The route-share report: every public function of the core over the
// regions the accuracy tests use, against the build with the route counters
// on (RouteCounts.h). For each function and region it prints the number of
// calls and the share of calls that reached each counted place (one call may
// reach several, so shares need not add up). It checks nothing: ctest runs it
// so that it keeps building and running.
//
//   build/native/tests/native/RouteShares [calls per function and region]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Complex.h"
#include "RouteCounts.h"
#include "Support.h"

namespace {

using cm::Complex;
using cmtest::Random;

constexpr double kPi = 3.14159265358979323846;

// Where the arguments of one region lie for one function: the hyperbolic
// functions' overflow edge is in Re, the circular ones' in Im, and the cuts
// of the inverse functions lie on the real or the imaginary axis.
enum class Axis { None, Hyperbolic, Circular, RealCut, ImaginaryCut, LowerRealCut };

// The table entry behind one row of the report. The call wrapper reads z[0] up to z[arity - 1] and
// leaves its result in out, so functions of different signatures run through one loop. The name is
// more than a label: it seeds the random arguments and is compared as text for Multiply, Pow and
// LogBase, so renaming an entry changes what is drawn for it.
struct Function {
    const char* name;
    Axis axis;
    int arity;  // 1, 2 (a second operand of the same region, or an exponent or base), 4 (Sum, Product)
    std::function<void(const Complex* z, Complex& out)> call;
};

double Signed(Random& r, double x) {
    return r.Coin() ? -x : x;
}
// Rejection sampling over raw bit patterns: zeros, subnormals, infinities and NaNs are drawn
// again. Since the exponent bits are random too, huge and tiny magnitudes come up as readily as
// ordinary ones.
double AnyNormal(Random& r) {
    for (;;) {
        const double x = cmtest::FromBits(r.Next());
        if (std::isnormal(x)) return x;
    }
}
// exp overflows a double just above 709.78, so magnitudes from 700 to 711 fall on both sides of
// that edge, with either sign.
double Edge(Random& r) {
    return Signed(r, r.Uniform(700, 711));
}
// The offset from a branch cut. Exact zeros are mixed in with both signs, because the sign of a
// zero tells which side of the cut the argument is on.
double SmallOrZero(Random& r) {
    return r.Int(0, 9) == 0 ? (r.Coin() ? 0.0 : -0.0) : r.LogUniform(-60, -1);
}

// The draw function also receives the table entry, so that a region can place its points by the
// function's axis.
struct Region {
    const char* name;
    std::function<Complex(Random&, const Function&)> draw;
};

const std::vector<Region>& Regions() {
    static const std::vector<Region> regions = {
        {"moderate",
         [](Random& r, const Function&) {
             return Complex{r.LogUniform(-8, 8), r.LogUniform(-8, 8)};
         }},
        {"whole range",
         [](Random& r, const Function&) {
             return Complex{AnyNormal(r), AnyNormal(r)};
         }},
        {"near overflow",
         [](Random& r, const Function& f) {
             // Only the part that drives the exponential growth goes to the edge; the other stays
             // moderate.
             if (f.axis == Axis::Hyperbolic) return Complex{Edge(r), r.LogUniform(-8, 8)};
             if (f.axis == Axis::Circular) return Complex{r.LogUniform(-8, 8), Edge(r)};
             // Factors with exponents from 505 to 512 give partial products with exponents from
             // 1010 to 1024, around the limit. The general draw below would start at 2^1000 *
             // 2^1000 = 2^2000 and always overflow.
             if (std::string(f.name) == "Multiply")  // products near the largest double
                 return Complex{r.LogUniform(505, 512), r.LogUniform(505, 512)};
             return Complex{r.LogUniform(1000, 1024), r.LogUniform(1000, 1024)};
         }},
        {"tiny",
         [](Random& r, const Function&) {
             // The smallest normal double is 2^-1022, so this range covers the subnormals and the
             // lowest normal numbers.
             return Complex{r.LogUniform(-1074, -1000), r.LogUniform(-1074, -1000)};
         }},
        {"unit circle",
         [](Random& r, const Function&) {
             // The modulus is 1 + d, so its distance from one runs from about the spacing of
             // doubles there up to a half.
             const double d = r.LogUniform(-52, -1), t = r.Uniform(-kPi, kPi);
             return Complex{(1 + d) * std::cos(t), (1 + d) * std::sin(t)};
         }},
        {"branch cut",
         [](Random& r, const Function& f) {
             // The added term is at least 2^-40, far above the 2^-52 spacing of doubles at one, so
             // the sum stays distinct from the branch point.
             const double beyondOne = 1 + std::fabs(r.LogUniform(-40, 8));
             switch (f.axis) {
                 case Axis::RealCut:
                     return Complex{Signed(r, beyondOne), SmallOrZero(r)};
                 case Axis::ImaginaryCut:
                     return Complex{SmallOrZero(r), Signed(r, beyondOne)};
                 case Axis::LowerRealCut:
                     // The one cancels, leaving the negated added term: beyondOne = 1.5 gives
                     // -0.5. The real part is therefore always below zero.
                     return Complex{1 - beyondOne, SmallOrZero(r)};
                 default: {
                     // The remaining axes get the neighbourhood of the negative real axis. The
                     // offset is scaled by re to stay small relative to it, and the negative
                     // factor flips its sign: re = -4 with an offset of 0.25 gives -1, and +0
                     // becomes -0.
                     const double re = -std::fabs(r.LogUniform(-8, 8));
                     return Complex{re, SmallOrZero(r) * re};
                 }
             }
         }},
        {"large",
         [](Random& r, const Function&) {
             return Complex{r.LogUniform(20, 40), r.LogUniform(-8, 40)};
         }},
    };
    return regions;
}

Complex Unary(Complex (*f)(Complex), const Complex* z) {
    return f(z[0]);
}

const std::vector<Function>& Functions() {
    using cm::Complex;
    // These helpers capture f by value because the stored wrapper outlives the helper's own
    // parameter.
    auto unary = [](const char* name, Complex (*f)(Complex), Axis axis = Axis::None) {
        return Function{name, axis, 1, [f](const Complex* z, Complex& out) { out = Unary(f, z); }};
    };
    auto real = [](const char* name, double (*f)(Complex)) {
        return Function{name, Axis::None, 1, [f](const Complex* z, Complex& out) { out = {f(z[0]), 0}; }};
    };
    auto binary = [](const char* name, Complex (*f)(Complex, Complex)) {
        return Function{name, Axis::None, 2, [f](const Complex* z, Complex& out) { out = f(z[0], z[1]); }};
    };
    auto predicate = [](const char* name, bool (*f)(Complex)) {
        return Function{name, Axis::None, 1, [f](const Complex* z, Complex& out) { out = {f(z[0]) ? 1.0 : 0.0, 0}; }};
    };
    static const std::vector<Function> all = {
        binary("Add", cm::Add),
        binary("Subtract", cm::Subtract),
        {"Multiply", Axis::None, 2,
         [](const Complex* z, Complex& out) {
             // The assigning form works in place, so the first operand is copied to out and the
             // argument array stays untouched.
             out = z[0];
             cm::MultiplyAssign(out, z[1]);
         }},
        {"Divide", Axis::None, 2,
         [](const Complex* z, Complex& out) {
             out = z[0];
             cm::DivideAssign(out, z[1]);
         }},
        real("Norm", cm::Norm),
        unary("Conj", cm::Conj),
        {"Polar", Axis::Circular, 1,
         [](const Complex* z, Complex& out) { out = cm::Polar(std::fabs(z[0].Re), z[0].Im); }},
        {"ScaledModulus", Axis::None, 1,
         [](const Complex* z, Complex& out) {
             int32_t e = 0;
             out = {cm::ScaledModulus(z[0], e), static_cast<double>(e)};
         }},
        real("Abs", cm::Abs),
        real("Arg", cm::Arg),
        unary("Sqrt", cm::Sqrt),
        unary("Log", cm::Log),
        unary("Log10", cm::Log10),
        unary("Log2", cm::Log2),
        unary("Exp", cm::Exp, Axis::Hyperbolic),
        unary("Cos", cm::Cos, Axis::Circular),
        unary("Cosh", cm::Cosh, Axis::Hyperbolic),
        unary("Sin", cm::Sin, Axis::Circular),
        unary("Sinh", cm::Sinh, Axis::Hyperbolic),
        unary("Tan", cm::Tan, Axis::Circular),
        unary("Tanh", cm::Tanh, Axis::Hyperbolic),
        unary("Asin", cm::Asin, Axis::RealCut),
        unary("Acos", cm::Acos, Axis::RealCut),
        unary("Atan", cm::Atan, Axis::ImaginaryCut),
        unary("Asinh", cm::Asinh, Axis::ImaginaryCut),
        unary("Acosh", cm::Acosh, Axis::LowerRealCut),
        unary("Atanh", cm::Atanh, Axis::RealCut),
        // The exponent (and the base) moderate: the region is z's.
        {"Pow", Axis::None, 2, [](const Complex* z, Complex& out) { out = cm::Pow(z[0], z[1]); }},
        unary("Proj", cm::Proj),
        unary("Negate", cm::Negate),
        unary("Reciprocal", cm::Reciprocal),
        unary("Sec", cm::Sec, Axis::Circular),
        unary("Csc", cm::Csc, Axis::Circular),
        unary("Cot", cm::Cot, Axis::Circular),
        unary("Sech", cm::Sech, Axis::Hyperbolic),
        unary("Csch", cm::Csch, Axis::Hyperbolic),
        unary("Coth", cm::Coth, Axis::Hyperbolic),
        {"LogBase", Axis::None, 2, [](const Complex* z, Complex& out) { out = cm::LogBase(z[0], z[1]); }},
        {"Sum", Axis::None, 4, [](const Complex* z, Complex& out) { out = cm::Sum(z, 4); }},
        {"Product", Axis::None, 4, [](const Complex* z, Complex& out) { out = cm::Product(z, 4); }},
        {"Equals", Axis::None, 2,
         [](const Complex* z, Complex& out) {
             out = {cm::Equals(z[0], z[1]) ? 1.0 : 0.0, 0};
         }},
        predicate("IsNaN", cm::IsNaN),
        predicate("IsInfinite", cm::IsInfinite),
        predicate("IsFinite", cm::IsFinite),
        {"Classify", Axis::None, 1,
         [](const Complex* z, Complex& out) {
             out = {static_cast<double>(cm::Classify(z[0].Re)), static_cast<double>(cm::Classify(z[0].Im))};
         }},
    };
    return all;
}

// The second operand of Pow and LogBase: a moderate exponent or base, so that
// the region is the first operand's.
bool ModerateSecond(const Function& f) {
    // The match is by name, so another function that needs a moderate second operand must be added
    // here as well as to the table.
    const std::string n = f.name;
    return n == "Pow" || n == "LogBase";
}

// Callback for ForEach; context is the map owned by main. Zero counts are left out, so an empty
// map means that no place was reached, and places sharing a name are added together.
void Collect(const char* name, uint64_t count, void* context) {
    if (count != 0) (*static_cast<std::map<std::string, uint64_t>*>(context))[name] += count;
}

}  // namespace

int main(int argc, char** argv) {
    // strtol yields 0 for text that is not a number, so such an argument ends in the usage message
    // along with zero and negative counts.
    const long calls = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 20000;
    if (calls <= 0) {
        std::fprintf(stderr, "usage: RouteShares [calls per function and region]\n");
        return 2;
    }
    std::printf("Share of calls at each counted route (%ld calls per function and region)\n", calls);
    double sink = 0;  // keeps the results alive
    bool reached = false;
    std::string quiet;  // the functions that reached no counted place
    for (const Function& f : Functions()) {
        uint64_t seed = 20261220;
        // Mixing the name into the seed gives each function arguments that do not depend on its
        // position in the table, so adding an entry leaves the other rows alone. Unsigned overflow
        // simply wraps.
        for (const char* c = f.name; *c != 0; ++c) seed = seed * 131 + static_cast<unsigned char>(*c);
        std::string lines;
        for (const Region& region : Regions()) {
            Random random(seed ^ std::hash<std::string>{}(region.name));
            // Every call gets four slots, the largest arity in the table, whatever the function
            // uses.
            std::vector<Complex> args(static_cast<size_t>(calls) * 4);
            for (long i = 0; i < calls; ++i) {
                Complex* z = &args[static_cast<size_t>(i) * 4];
                for (int k = 0; k < f.arity; ++k)
                    z[k] = k == 1 && ModerateSecond(f) ? Complex{random.LogUniform(-4, 4), random.LogUniform(-4, 4)}
                                                       : region.draw(random, f);
            }
            // The arguments are all drawn before this reset, so the counters cover the measured
            // calls alone. They must be read before the next region resets them.
            cm::routes::Reset();
            for (long i = 0; i < calls; ++i) {
                Complex out{0, 0};
                f.call(&args[static_cast<size_t>(i) * 4], out);
                sink += out.Re;
            }
            std::map<std::string, uint64_t> counts;
            cm::routes::ForEach(Collect, &counts);
            char line[160];
            std::snprintf(line, sizeof line, "  %-14s", region.name);
            lines += line;
            if (counts.empty()) lines += " -";
            const char* separator = " ";
            // The map is ordered by name, which keeps the places in a stable order. With 20000
            // calls, a count of 5000 prints as 25%.
            for (const auto& [name, count] : counts) {
                std::snprintf(line, sizeof line, "%s%s %.3g%%", separator, name.c_str(),
                              100.0 * static_cast<double>(count) / static_cast<double>(calls));
                lines += line;
                separator = ", ";
            }
            lines += "\n";
            reached |= !counts.empty();
        }
        // The lines are held back until all regions have run, because only then is it known
        // whether the function gets its own block or just a mention in the closing list.
        if (reached)
            std::printf("%s\n%s", f.name, lines.c_str());
        else
            quiet += std::string(quiet.empty() ? "" : ", ") + f.name;
        reached = false;
    }
    if (!quiet.empty()) std::printf("No counted route in any region: %s\n", quiet.c_str());
    // A NaN compares unequal to itself, which selects the second text; the exit status is 0 either
    // way.
    std::printf("(%s)\n", sink == sink ? "done" : "done, NaN among the results");
    return 0;
}
