// The native build against tests/data/identity.txt, the digests of every
// function's results on the shared arguments (IdentityInputs.h) that both
// DLLs are checked against too, under each x87 precision control and in the
// build without FMA as in the one with it. When a function's results change
// on purpose, the file is written anew:
//   build/native/tests/native/IdentityTest --write > tests/data/identity.txt
// and --dump NAME prints one function's arguments and results.
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "IdentityInputs.h"
#include "TestSupport.h"
#include "Variants.h"

namespace {

using cm::Complex;
using identity::Parts;

// The core's function of the given name; split: the build without FMA.
Parts Evaluate(const std::string& name, const identity::Arguments& x, bool split) {
    // A function of one operand uses a alone; Make and Polar take their two doubles from a's
    // parts, so x.B does not affect them.
    const Complex a{x.A.Re, x.A.Im}, b{x.B.Re, x.B.Im};
    auto c = [](Complex z) { return Parts{z.Re, z.Im}; };
    // A real result goes into Re with +0 in Im, since a digest hashes 16 bytes per result whatever
    // the function's kind.
    auto real = [](double v) { return Parts{v, 0.0}; };
    if (name == "Make") return {a.Re, a.Im};
    if (name == "Add") return c(cm::Add(a, b));
    if (name == "Subtract") return c(cm::Subtract(a, b));
    if (name == "Multiply") {
        // The assign forms overwrite their left operand, so they work on a copy.
        Complex l = a;
        split ? cm::split::MultiplyAssign(l, b) : cm::MultiplyAssign(l, b);
        return c(l);
    }
    if (name == "Divide") {
        Complex l = a;
        split ? cm::split::DivideAssign(l, b) : cm::DivideAssign(l, b);
        return c(l);
    }
    if (name == "Norm") return real(split ? cm::split::Norm(a) : cm::Norm(a));
    if (name == "Conj") return c(cm::Conj(a));
    if (name == "Abs") return real(split ? cm::split::Abs(a) : cm::Abs(a));
    // Functions called without a choice on split run the same code for both values of it.
    if (name == "Arg") return real(cm::Arg(a));
    if (name == "Polar") return c(cm::Polar(a.Re, a.Im));
    if (name == "Exp") return c(cm::Exp(a));
    if (name == "Cos") return c(cm::Cos(a));
    if (name == "Cosh") return c(cm::Cosh(a));
    if (name == "Sin") return c(cm::Sin(a));
    if (name == "Sinh") return c(cm::Sinh(a));
    if (name == "Proj") return c(cm::Proj(a));
// #f turns the function's name into the string compared, so a name in kFunctions has to be spelled
// as the function is. A match returns from Evaluate; otherwise control falls to the next use.
#define CM_VARIANT_CALL(f, ...) \
    if (name == #f) return c(split ? cm::split::f(__VA_ARGS__) : cm::f(__VA_ARGS__));
    CM_VARIANT_CALL(Sqrt, a)
    CM_VARIANT_CALL(Log, a)
    CM_VARIANT_CALL(Log10, a)
    CM_VARIANT_CALL(Tan, a)
    CM_VARIANT_CALL(Tanh, a)
    CM_VARIANT_CALL(Asin, a)
    CM_VARIANT_CALL(Acos, a)
    CM_VARIANT_CALL(Atan, a)
    CM_VARIANT_CALL(Asinh, a)
    CM_VARIANT_CALL(Acosh, a)
    CM_VARIANT_CALL(Atanh, a)
    CM_VARIANT_CALL(Log2, a)
    CM_VARIANT_CALL(Pow, a, b)
#undef CM_VARIANT_CALL
    ADD_FAILURE() << "no function " << name;
    // ADD_FAILURE records the failure without returning, so a value is still needed here.
    return {0, 0};
}

// The arguments are built once, on the first call: 21 * 21 special pairings and 1500 random ones,
// 1941 in all. That gives 31 digests a line, the last over only 21 results.
std::string LineOf(const identity::Function& f, bool split) {
    static const std::vector<identity::Arguments> args = identity::AllArguments();
    identity::Digests d;
    for (const identity::Arguments& x : args) d.Add(Evaluate(f.Name, x, split));
    return identity::Line(f.Name, d);
}

std::map<std::string, std::string> ReadFile() {
    std::map<std::string, std::string> lines;
    // A file that cannot be opened gives an empty map, which the test reports before comparing.
    std::ifstream in(CM_IDENTITY_FILE);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        // The whole line is kept, name included, because it is compared as text with what Line
        // builds. A repeated name keeps its last line.
        lines[line.substr(0, line.find(' '))] = line;
    }
    return lines;
}

TEST(Identity, NativeResultsAreTheFilesUnderEveryControlAndInBothBuilds) {
    const std::map<std::string, std::string> expected = ReadFile();
    ASSERT_FALSE(expected.empty()) << "no digests in " << CM_IDENTITY_FILE;
    cmtest::UnderEveryPrecision([&] {
        for (const identity::Function& f : identity::kFunctions) {
            const auto it = expected.find(f.Name);
            // A failure here leaves only the lambda, skipping the functions after this one in that
            // pass.
            ASSERT_NE(it, expected.end()) << f.Name << " missing from " << CM_IDENTITY_FILE;
            // Counting digests from 0, a difference in digest n lies in arguments 64n to 64n + 63.
            EXPECT_EQ(LineOf(f, false), it->second) << "digests per block of " << identity::kBlock << " arguments";
            EXPECT_EQ(LineOf(f, true), it->second) << "the build without FMA";
        }
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--write") {
        // The leading # makes ReadFile skip these lines.
        std::cout << "# The native build's results on the arguments of tests/native/IdentityInputs.h,\n"
                     "# one FNV-1a digest per block of "
                  << identity::kBlock
                  << " results, for the check that both DLLs give the same bits.\n"
                     "# Written by: build/native/tests/native/IdentityTest --write > tests/data/identity.txt\n";
        // Only the results with split false are written; the test holds the other build to the
        // same lines.
        for (const identity::Function& f : identity::kFunctions) std::cout << LineOf(f, false) << "\n";
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--dump") {
        // Output follows argument order, so block n starts after 64n lines.
        for (const identity::Arguments& x : identity::AllArguments()) identity::Dump(x, Evaluate(argv[2], x, false));
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
