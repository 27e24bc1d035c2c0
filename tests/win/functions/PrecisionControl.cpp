// Every method through the DLL gives the same bits under the 24- or 53-bit
// x87 precision control (--against=24 or --against=53) as under 64-bit: the
// special values (every pairing of the parts below), a few thousand random
// finite arguments and huge circular arguments, each method one line of the
// table, with no exception: nothing in the DLL takes its results from the C
// runtime. A few results are also held to their correctly rounded values
// under the narrow control (the 32-bit runtime's sine, cosine and atan2 gave
// single precision there, and crashed the host in the reduction of some
// arguments above 1e60).
//   tools/wine-run build/<tree>/wineprefix build/<tree>/bin/functions_precision.exe --against=24
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Server.h"

namespace {

constexpr double inf = INFINITY;
const double nan = std::nan("");

struct Result {
    HRESULT Hr;
    ::Complex Value;
};

struct Method {
    const char* Name;
    bool Binary;
    Result (*Call)(IComplexMath* m, ::Complex a, ::Complex b);
};

Result Real(HRESULT hr, double x) {
    return {hr, {x, 0}};
}

// clang-format off
#define CM_BINARY(name) [](IComplexMath* m, ::Complex a, ::Complex b) { Result r{}; r.Hr = m->name(&a, &b, &r.Value); return r; }
#define CM_UNARY(name) [](IComplexMath* m, ::Complex a, ::Complex) { Result r{}; r.Hr = m->name(&a, &r.Value); return r; }
#define CM_REAL(name) [](IComplexMath* m, ::Complex a, ::Complex) { double x = 0; const HRESULT hr = m->name(&a, &x); return Real(hr, x); }
const Method kMethods[] = {
    {"Make",     false, [](IComplexMath* m, ::Complex a, ::Complex) { Result r{}; r.Hr = m->Make(a.Re, a.Im, &r.Value); return r; }},
    {"Add",      true,  CM_BINARY(Add)},
    {"Subtract", true,  CM_BINARY(Subtract)},
    {"Multiply", true,  CM_BINARY(Multiply)},
    {"Divide",   true,  CM_BINARY(Divide)},
    {"Norm",     false, CM_REAL(Norm)},
    {"Conj",     false, CM_UNARY(Conj)},
    {"Abs",      false, CM_REAL(Abs)},
    {"Arg",      false, CM_REAL(Arg)},
    {"Sqrt",     false, CM_UNARY(Sqrt)},
    {"Log",      false, CM_UNARY(Log)},
    {"Log10",    false, CM_UNARY(Log10)},
    {"Exp",      false, CM_UNARY(Exp)},
    {"Cos",      false, CM_UNARY(Cos)},
    {"Cosh",     false, CM_UNARY(Cosh)},
    {"Sin",      false, CM_UNARY(Sin)},
    {"Sinh",     false, CM_UNARY(Sinh)},
    {"Polar",    false, [](IComplexMath* m, ::Complex a, ::Complex) { Result r{}; r.Hr = m->Polar(a.Re, a.Im, &r.Value); return r; }},
};
#undef CM_BINARY
#undef CM_UNARY
#undef CM_REAL
// clang-format on

void PrintTo(const Method& m, std::ostream* os) {
    *os << m.Name;
}

// Zeros, the ends of the subnormal and normal ranges, values near 1,
// infinities and a NaN.
const double kParts[] = {0.0, -0.0, 0x1p-1074, -3e-320,  0x1p-1022, 1e-300, 0.6, -0.8,        1,
                         -1,  3,    1e300,     -DBL_MAX, inf,       -inf,   nan, 1.0000000001};

// SplitMix64, fixed seed.
uint64_t Next(uint64_t& s) {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double RandomPart(uint64_t& s, bool moderate) {
    if (moderate) {
        const double m = std::exp2(-8 + 16 * static_cast<double>(Next(s) >> 11) * 0x1p-53);
        return (Next(s) & 1) != 0 ? -m : m;
    }
    for (;;) {
        const uint64_t bits = Next(s);
        double x;
        std::memcpy(&x, &bits, sizeof x);
        if (std::isfinite(x)) return x;
    }
}

int AgainstBits() {
    int bits = 24;
    int argc = 0;
    if (wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc)) {
        for (int i = 1; i < argc; ++i) {
            if (std::wstring(argv[i]) == L"--against=53") bits = 53;
        }
        LocalFree(argv);
    }
    return bits;
}

// The call under the given precision control, the control restored after.
template <typename F>
auto Under(int bits, F f) {
    const unsigned short saved = cmtest::X87ControlWord();
    cmtest::SetX87Precision(bits);
    const auto r = f();
    __asm__ volatile("fldcw %0" : : "m"(saved));
    return r;
}

bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class PrecisionControl : public ::testing::TestWithParam<Method> {
protected:
    void SetUp() override {
        math_ = cmtest::Server::Instance().Create();
        ASSERT_TRUE(math_);
    }
    cmtest::ComPtr<IComplexMath> math_;
};

TEST_P(PrecisionControl, SameBitsAsUnder64BitControl) {
    const Method& m = GetParam();
    const int bits = AgainstBits();

    std::vector<::Complex> first, second;
    std::vector<::Complex> specials;
    for (double re : kParts)
        for (double im : kParts) specials.push_back({re, im});
    for (const ::Complex& a : specials) {
        if (!m.Binary) {
            first.push_back(a);
            second.push_back({0, 0});
            continue;
        }
        for (const ::Complex& b : specials) {
            first.push_back(a);
            second.push_back(b);
        }
    }
    uint64_t seed = 20261220;
    for (int i = 0; i < 3000; ++i) {
        const bool moderate = i % 2 == 0;
        first.push_back({RandomPart(seed, moderate), RandomPart(seed, moderate)});
        second.push_back({RandomPart(seed, moderate), RandomPart(seed, moderate)});
    }

    // Huge circular arguments, where the runtime's reduction failed.
    for (double t : {718274.56, 0x1p24, 1e22, -1.635e60, 3.5e120, 1e300, -DBL_MAX}) {
        first.push_back({t, 0.5});
        second.push_back({0.5, t});
        first.push_back({0.5, t});
        second.push_back({t, 0.5});
    }

    size_t failures = 0;
    IComplexMath* math = math_.Get();
    for (size_t i = 0; i < first.size(); ++i) {
        const ::Complex a = first[i], b = second[i];
        const Result wide = Under(64, [&] { return m.Call(math, a, b); });
        const Result narrow = Under(bits, [&] { return m.Call(math, a, b); });
        if (wide.Hr == narrow.Hr && SameBits(wide.Value.Re, narrow.Value.Re) &&
            SameBits(wide.Value.Im, narrow.Value.Im))
            continue;
        if (++failures <= 5) {
            ADD_FAILURE() << std::hexfloat << m.Name << "(" << a.Re << ", " << a.Im << ")"
                          << (m.Binary ? "(" + std::to_string(b.Re) + ", " + std::to_string(b.Im) + ")" : "")
                          << " under the " << bits << "-bit control: hr " << narrow.Hr << " (" << narrow.Value.Re
                          << ", " << narrow.Value.Im << "); under 64-bit: hr " << wide.Hr << " (" << wide.Value.Re
                          << ", " << wide.Value.Im << ")";
        }
    }
    EXPECT_EQ(failures, 0u) << m.Name;
    std::printf("  %-8s %d-bit control: %zu arguments, all identical\n", m.Name, bits, first.size() - failures);
}

// Correctly rounded under the narrow control too (GNU MPC's values): the
// runtime's single-precision cosine and atan2 gave 0.54030227661132812 and
// 0.92729520797729492, and its reduction crashed for Cos(-1.635e60, 0).
TEST(NarrowControl, CorrectlyRoundedCases) {
    cmtest::ComPtr<IComplexMath> math = cmtest::Server::Instance().Create();
    ASSERT_TRUE(math);
    struct Case {
        const char* name;
        HRESULT (STDMETHODCALLTYPE IComplexMath::*method)(::Complex*, ::Complex*);
        ::Complex z, expected;
    };
    const Case cases[] = {
        {"Cos", &IComplexMath::Cos, {1, 0}, {0x1.14a280fb5068cp-1, -0.0}},
        {"Log", &IComplexMath::Log, {0.6, 0.8}, {0x1.999999999999ap-56, 0x1.dac670561bb5p-1}},
        {"Cos", &IComplexMath::Cos, {-1.635e60, 0}, {0x1.6c213b637642dp-3, -0.0}},
        {"Exp", &IComplexMath::Exp, {0, 3.5e120}, {-0x1.fb4612057bf3ap-2, 0x1.bcc2d0c04d8d7p-1}},
    };
    for (int bits : {24, 53, 64}) {
        for (const Case& c : cases) {
            ::Complex z = c.z, r{0, 0};
            const HRESULT hr = Under(bits, [&] { return (math.Get()->*c.method)(&z, &r); });
            EXPECT_EQ(hr, S_OK);
            EXPECT_TRUE(SameBits(r.Re, c.expected.Re) && SameBits(r.Im, c.expected.Im))
                << std::hexfloat << c.name << "(" << c.z.Re << ", " << c.z.Im << ") under " << std::dec << bits
                << " bits: (" << std::hexfloat << r.Re << ", " << r.Im << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, PrecisionControl, ::testing::ValuesIn(kMethods),
                         [](const ::testing::TestParamInfo<Method>& info) { return std::string(info.param.Name); });

}  // namespace
