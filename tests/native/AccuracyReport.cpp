// Prints the accuracy table: max and mean error in ULP per function and
// region against GNU MPC, under the x87 64-bit precision control and, with
// --x87-53, under the 53-bit control that Windows hosts run with (--x87-24:
// the 24-bit one of Direct3D hosts).
//
// Usage: accuracy_report [samples per cell, default 100000] [--x87-53|--x87-24] [--worst] [Function...]
// (function names, e.g. Exp Cos: only those rows)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Accuracy.h"

using namespace accuracy;

namespace {

// Prints one max/mean pair in the widths of the header's columns. Without samples there is no mean
// to show, so dashes of the same width keep the later columns aligned.
void Cell(const Stats& s) {
    if (s.count == 0)
        std::printf(" %9s %7s", "-", "-");
    else
        std::printf(" %9.3g %7.3f", s.max, s.Mean());
}

}  // namespace

int main(int argc, char** argv) {
    int n = 100000;
    bool worst = false;
    // Names that select rows. An empty list selects every function, so a run without names prints
    // the whole table.
    std::vector<std::string> only;
    cmtest::Precision precision = cmtest::Precision::Extended;
    // Arguments may come in any order, and a later precision option or count replaces an earlier
    // one. A leading digit marks the sample count, and whatever matches none of the tests is kept
    // as a function name.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--x87-53") == 0)
            precision = cmtest::Precision::Double;
        else if (std::strcmp(argv[i], "--x87-24") == 0)
            precision = cmtest::Precision::Single;
        else if (std::strcmp(argv[i], "--worst") == 0)
            worst = true;
        else if (argv[i][0] >= '0' && argv[i][0] <= '9')
            n = std::atoi(argv[i]);
        else
            only.push_back(argv[i]);
    }
    std::printf("Error in ULP against GNU MPC, %d random arguments per row, x87 %s precision control.\n", n,
                precision == cmtest::Precision::Extended ? "64-bit"
                : precision == cmtest::Precision::Double ? "53-bit"
                                                         : "24-bit");
    std::printf("normwise: |ours - exact| in ULP of |exact|; absolute: |Re error| in ULP of max(|Re|, 1).\n");
    std::printf("spurious: infinite results where the exact value is finite (left out of max and mean).\n");
    std::printf("misrounded: nonzero parts other than the exact value rounded to nearest (0: correctly rounded).\n\n");
    // The widths here repeat those of the row label and of Cell. Change them together, or the
    // columns drift apart.
    std::printf("%-9s %-14s %9s %7s %9s %7s %9s %7s %s\n", "function", "region", "Re max", "mean", "Im max", "mean",
                "extra max", "mean", "notes");
    // Totals over the Re and Im parts of the printed rows. The normwise and absolute measures stay
    // out, because they judge the same results a second time.
    int64_t compared = 0, misrounded = 0;
    for (Function f : AllFunctions()) {
        bool wanted = only.empty();
        for (const std::string& name : only) wanted = wanted || name == Name(f);
        if (!wanted) continue;
        for (Region r : AllRegions()) {
            if (!Applies(f, r)) continue;
            const Measurement m = Measure(f, r, n, 20261220, precision);
            std::printf("%-9s %-14s", Name(f), Name(r));
            Cell(m.re);
            if (IsReal(f))
                std::printf(" %9s %7s", "", "");
            else
                Cell(m.im);
            // At most one of the two is true for a function, so both measures can share the
            // "extra" columns. The note printed after them says which one the row shows.
            const bool normwise = f == Function::Multiply || f == Function::Divide;
            const bool absolute = f == Function::Log || f == Function::Log10;
            if (normwise)
                Cell(m.normwise);
            else if (absolute)
                Cell(m.absolute);
            else
                std::printf(" %9s %7s", "", "");
            std::printf(" %s", normwise ? "normwise" : absolute ? "absolute" : "");
            const int64_t overflows = m.re.overflows + m.im.overflows, failures = m.re.failures + m.im.failures;
            // The counts up to the misrounded one appear when they are nonzero, so a row without
            // such events stays short.
            if (overflows != 0) std::printf(" overflows agreed %lld", static_cast<long long>(overflows));
            const int64_t spurious = m.re.spurious + m.im.spurious;
            if (spurious != 0) std::printf(" spurious overflows %lld", static_cast<long long>(spurious));
            if (failures != 0) std::printf(" FAILURES %lld", static_cast<long long>(failures));
            // The casts are needed because int64_t is long on some platforms and long long on
            // others, while %lld takes exactly long long.
            std::printf(" misrounded %lld/%lld", static_cast<long long>(m.re.misrounded + m.im.misrounded),
                        static_cast<long long>(m.re.count + m.im.count));
            compared += m.re.count + m.im.count;
            misrounded += m.re.misrounded + m.im.misrounded;
            std::printf("\n");
            if (worst) {
                std::printf("      worst Re at %s\n", Describe(m.re.worstA, m.re.worstB, f).c_str());
                if (!IsReal(f)) std::printf("      worst Im at %s\n", Describe(m.im.worstA, m.im.worstB, f).c_str());
                // For functions with neither extra measure this refers to m.absolute, and the
                // count test below then decides whether a line is printed.
                const Stats& extra = normwise ? m.normwise : m.absolute;
                if (extra.count != 0)
                    std::printf("      worst %s at %s\n", normwise ? "normwise" : "absolute",
                                Describe(extra.worstA, extra.worstB, f).c_str());
            }
        }
    }
    std::printf("\nparts compared %lld, misrounded %lld\n", static_cast<long long>(compared),
                static_cast<long long>(misrounded));
    // The exit code is 0 whatever was measured. The bounds are enforced by the tests in
    // AccuracyTest.cpp.
    return 0;
}
