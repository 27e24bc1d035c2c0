// Accuracy through the DLL: the inputs of tests/data/*.txt (written by
// tools/make_reference.py from mpmath and exact rational arithmetic) go
// through the DLL's methods, and each part of each result is compared with
// its correctly rounded reference, in ULP. Prints max and mean per function,
// region and part; asserts the bounds below where the method is accurate by
// design, and only reports where it is not.
//
// The data directory: --data=DIR on the command line or CM_DATA in the
// environment; a Unix path is reached through Wine's Z: drive.
//   tools/wine-run build/<tree>/wineprefix build/<tree>/bin/functions_accuracy.exe --x87=53 --data=$PWD/tests/data
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Server.h"
#include "Ulp.h"

extern "C" double __cdecl __mingw_strtod(const char* __restrict__, char** __restrict__);

namespace {

using BinaryMethod = HRESULT (STDMETHODCALLTYPE IComplexMath::*)(::Complex*, ::Complex*, ::Complex*);
using UnaryMethod = HRESULT (STDMETHODCALLTYPE IComplexMath::*)(::Complex*, ::Complex*);
using RealMethod = HRESULT (STDMETHODCALLTYPE IComplexMath::*)(::Complex*, double*);

struct Function {
    const char* Name;
    BinaryMethod Binary;
    UnaryMethod Unary;
    RealMethod Real;
};

const Function kFunctions[] = {
    {"Multiply", &IComplexMath::Multiply, nullptr, nullptr}, {"Divide", &IComplexMath::Divide, nullptr, nullptr},
    {"Norm", nullptr, nullptr, &IComplexMath::Norm},         {"Abs", nullptr, nullptr, &IComplexMath::Abs},
    {"Sqrt", nullptr, &IComplexMath::Sqrt, nullptr},         {"Log", nullptr, &IComplexMath::Log, nullptr},
    {"Log10", nullptr, &IComplexMath::Log10, nullptr},       {"Exp", nullptr, &IComplexMath::Exp, nullptr},
    {"Cos", nullptr, &IComplexMath::Cos, nullptr},           {"Cosh", nullptr, &IComplexMath::Cosh, nullptr},
    {"Sin", nullptr, &IComplexMath::Sin, nullptr},           {"Sinh", nullptr, &IComplexMath::Sinh, nullptr},
};

// The asserted bounds, in ULP, per function, region and part ("re", "im",
// or "value" for the real-valued methods), measured under both precision
// controls on both DLLs and given some headroom. A part without an entry is
// only reported: there the method gives up accuracy by design.
struct Bound {
    const char* Function;
    const char* Region;
    const char* Part;
    uint64_t MaxUlp;
    double MaxAbsolute = 0;  // instead of MaxUlp where it is nonzero
};

const Bound kBounds[] = {
    // The elementary and modulus functions: every product exact and each part
    // rounded once, so within a place or two everywhere, under both precision
    // controls alike. The imaginary parts of Log and Log10 carry the C
    // runtime's atan2.
    {"Multiply", "moderate", "im", 1},
    {"Multiply", "moderate", "re", 1},
    {"Multiply", "whole", "im", 1},
    {"Multiply", "whole", "re", 1},
    {"Multiply", "edge", "im", 1},
    {"Multiply", "edge", "re", 1},
    {"Divide", "moderate", "im", 2},
    {"Divide", "moderate", "re", 2},
    {"Divide", "whole", "im", 2},
    {"Divide", "whole", "re", 2},
    {"Divide", "edge", "im", 2},
    {"Divide", "edge", "re", 2},
    {"Norm", "moderate", "value", 1},
    {"Norm", "whole", "value", 1},
    {"Norm", "edge", "value", 1},
    {"Abs", "moderate", "value", 1},
    {"Abs", "whole", "value", 1},
    {"Abs", "top", "value", 1},
    {"Sqrt", "moderate", "im", 1},
    {"Sqrt", "moderate", "re", 1},
    {"Sqrt", "whole", "im", 1},
    {"Sqrt", "whole", "re", 1},
    {"Sqrt", "top", "im", 1},
    {"Sqrt", "top", "re", 1},
    {"Sqrt", "branch-cut", "im", 1},
    {"Sqrt", "branch-cut", "re", 1},
    {"Log", "moderate", "im", 2},
    {"Log", "moderate", "re", 2},
    {"Log", "whole", "im", 2},
    {"Log", "whole", "re", 2},
    {"Log", "top", "im", 2},
    {"Log", "top", "re", 2},
    {"Log", "unit-circle", "im", 2},
    {"Log", "unit-circle", "re", 2},
    {"Log", "branch-cut", "im", 2},
    {"Log", "branch-cut", "re", 2},
    {"Log10", "moderate", "im", 2},
    {"Log10", "moderate", "re", 2},
    {"Log10", "whole", "im", 2},
    {"Log10", "whole", "re", 2},
    {"Log10", "unit-circle", "im", 2},
    {"Log10", "unit-circle", "re", 2},
    // The exponential family: each part rounded once from a product carried
    // to about 2^-59, so the error is that rounding plus the C runtime DLL's
    // sine or cosine (the same under either precision control).
    {"Exp", "moderate", "im", 2},
    {"Exp", "moderate", "re", 2},
    {"Exp", "whole", "im", 2},
    {"Exp", "whole", "re", 2},
    {"Exp", "overflow-edge", "im", 2},
    {"Exp", "overflow-edge", "re", 2},
    {"Cos", "moderate", "im", 2},
    {"Cos", "moderate", "re", 2},
    {"Cos", "whole", "im", 2},
    {"Cos", "whole", "re", 2},
    {"Cos", "overflow-edge", "im", 2},
    {"Cos", "overflow-edge", "re", 2},
    {"Cosh", "moderate", "im", 2},
    {"Cosh", "moderate", "re", 2},
    {"Cosh", "whole", "im", 2},
    {"Cosh", "whole", "re", 2},
    {"Cosh", "overflow-edge", "im", 2},
    {"Cosh", "overflow-edge", "re", 2},
    {"Sin", "moderate", "im", 2},
    {"Sin", "moderate", "re", 2},
    {"Sin", "whole", "im", 2},
    {"Sin", "whole", "re", 2},
    {"Sin", "overflow-edge", "im", 2},
    {"Sin", "overflow-edge", "re", 2},
    {"Sinh", "moderate", "im", 2},
    {"Sinh", "moderate", "re", 2},
    {"Sinh", "whole", "im", 2},
    {"Sinh", "whole", "re", 2},
    {"Sinh", "overflow-edge", "im", 2},
    {"Sinh", "overflow-edge", "re", 2},
};

const Bound* FindBound(const std::string& function, const std::string& region, const std::string& part) {
    for (const Bound& b : kBounds) {
        if (function == b.Function && region == b.Region && part == b.Part) return &b;
    }
    return nullptr;
}

std::string DataDirectory() {
    std::string dir;
    int argc = 0;
    if (wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc)) {
        for (int i = 1; i < argc; ++i) {
            const std::wstring arg = argv[i];
            if (arg.rfind(L"--data=", 0) == 0) dir.assign(arg.begin() + 7, arg.end());  // ASCII paths only
        }
        LocalFree(argv);
    }
    if (dir.empty()) {
        if (const char* env = std::getenv("CM_DATA")) dir = env;
    }
    if (!dir.empty() && dir[0] == '/') dir = "Z:" + dir;
    return dir;
}

struct Stats {
    uint64_t Max = 0;
    double Sum = 0;
    double MaxAbsolute = 0;
    size_t Count = 0;
    std::string Worst;  // the inputs of the largest error
    void Add(double got, double expected, const std::string& where) {
        const uint64_t ulp = ulptest::Distance(got, expected);
        if (std::isfinite(got) && std::isfinite(expected)) {
            MaxAbsolute = std::max(MaxAbsolute, std::fabs(got - expected));
        } else if (ulp != 0) {
            MaxAbsolute = INFINITY;
        }
        if (Count == 0 || ulp > Max) {
            Max = ulp;
            Worst = where;
        }
        Sum += ulp == UINT64_MAX ? 1e300 : static_cast<double>(ulp);
        ++Count;
    }
};

class Accuracy : public ::testing::TestWithParam<Function> {
protected:
    void SetUp() override {
        math_ = cmtest::Server::Instance().Create();
        ASSERT_TRUE(math_);
    }
    cmtest::ComPtr<IComplexMath> math_;
};

std::vector<double> ParseLine(const std::string& line) {
    std::vector<double> values;
    const char* p = line.c_str();
    for (;;) {
        while (*p == ' ') ++p;
        if (*p == '\0') break;
        char* end = nullptr;
        values.push_back(__mingw_strtod(p, &end));
        if (end == p) return {};
        p = end;
    }
    return values;
}

// Huge distances (a zero against a normal value) read better as powers of two.
std::string UlpText(uint64_t ulp) {
    if (ulp < 1000000) return std::to_string(ulp);
    char text[24];
    std::snprintf(text, sizeof text, "2^%.1f", std::log2(static_cast<double>(ulp)));
    return text;
}

std::string Hex(double x) {
    char text[40];
    std::snprintf(text, sizeof text, "%a", x);
    return text;
}

TEST_P(Accuracy, WithinBounds) {
    const Function& f = GetParam();
    const std::string dir = DataDirectory();
    ASSERT_FALSE(dir.empty()) << "pass --data=DIR or set CM_DATA";
    std::ifstream in(dir + "/" + f.Name + ".txt");
    ASSERT_TRUE(in) << "cannot open " << dir << "/" << f.Name << ".txt";

    const size_t columns = f.Binary ? 6 : f.Unary ? 4 : 3;
    // region -> part -> statistics, regions in file order
    std::vector<std::string> regions;
    std::map<std::string, std::map<std::string, Stats>> stats;
    std::string region, line;
    size_t lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("region ", 0) == 0) {
            region = line.substr(7);
            regions.push_back(region);
            continue;
        }
        const std::vector<double> v = ParseLine(line);
        ASSERT_EQ(columns, v.size()) << f.Name << " line " << lineNumber << ": " << line;
        ASSERT_FALSE(region.empty()) << f.Name << ": data before any region";
        std::string where = "(" + Hex(v[0]) + ", " + Hex(v[1]) + ")";
        if (f.Binary) {
            ::Complex a{v[0], v[1]}, b{v[2], v[3]}, r{};
            ASSERT_EQ(S_OK, (math_.Get()->*f.Binary)(&a, &b, &r));
            where += " (" + Hex(v[2]) + ", " + Hex(v[3]) + ")";
            stats[region]["re"].Add(r.Re, v[4], where + " re " + Hex(r.Re) + " not " + Hex(v[4]));
            stats[region]["im"].Add(r.Im, v[5], where + " im " + Hex(r.Im) + " not " + Hex(v[5]));
        } else if (f.Unary) {
            ::Complex z{v[0], v[1]}, r{};
            ASSERT_EQ(S_OK, (math_.Get()->*f.Unary)(&z, &r));
            stats[region]["re"].Add(r.Re, v[2], where + " re " + Hex(r.Re) + " not " + Hex(v[2]));
            stats[region]["im"].Add(r.Im, v[3], where + " im " + Hex(r.Im) + " not " + Hex(v[3]));
        } else {
            ::Complex z{v[0], v[1]};
            double r = 0;
            ASSERT_EQ(S_OK, (math_.Get()->*f.Real)(&z, &r));
            stats[region]["value"].Add(r, v[2], where + " " + Hex(r) + " not " + Hex(v[2]));
        }
    }
    ASSERT_FALSE(regions.empty()) << f.Name << ": no data";

    for (const std::string& name : regions) {
        for (const auto& [part, s] : stats[name]) {
            const Bound* bound = FindBound(f.Name, name, part);
            std::string verdict = "reported only";
            if (bound && bound->MaxAbsolute > 0) {
                verdict = "bound |error| " + Hex(bound->MaxAbsolute);
            } else if (bound) {
                verdict = "bound " + std::to_string(bound->MaxUlp);
            }
            std::printf("  %-8s %-13s %-5s  max %10s  mean %10.3f  max|error| %-8.2g n %4u  %s\n", f.Name, name.c_str(),
                        part.c_str(), UlpText(s.Max).c_str(), s.Sum / static_cast<double>(s.Count), s.MaxAbsolute,
                        static_cast<unsigned>(s.Count), verdict.c_str());
            if (s.Max >= 64) std::printf("           worst: %s\n", s.Worst.c_str());
            if (bound && bound->MaxAbsolute > 0) {
                EXPECT_LE(s.MaxAbsolute, bound->MaxAbsolute) << f.Name << " " << name << " " << part;
            } else if (bound) {
                EXPECT_LE(s.Max, bound->MaxUlp) << f.Name << " " << name << " " << part << ": worst " << s.Worst;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Functions, Accuracy, ::testing::ValuesIn(kFunctions),
                         [](const ::testing::TestParamInfo<Function>& info) { return std::string(info.param.Name); });

}  // namespace
