// Every method through the DLL gives the same bits under the 24- or 53-bit
// x87 precision control (--against=24 or --against=53) as under 64-bit: the
// special values (every pairing of the parts below) and a few thousand random
// finite arguments, each method one line of the table.
//
// The C runtime's own functions are the exception: where a result part comes
// from its atan2 (or its sine and cosine), a changed part is accepted only
// when the runtime's own result for that argument changed too, and the
// program reports how often and by how much. The 32-bit runtime's sine and
// cosine crash (page fault in the argument reduction) for some arguments from
// about 2^20 on under the 24-bit control: such arguments are left out of the
// 24-bit runs of the 32-bit DLL.
//   tools/wine-run build/<tree>/wineprefix build/<tree>/bin/functions_precision.exe --against=24
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "LibM.h"
#include "Server.h"
#include "Ulp.h"

namespace {

constexpr double inf = INFINITY;
const double nan = std::nan("");

struct Result {
    HRESULT Hr;
    ::Complex Value;
};

// Which result parts the C runtime supplies, and from what.
enum Runtime : unsigned { None = 0, Atan2Re = 1, Atan2Im = 2, TrigBoth = 4 };
// The part of the (first) argument that goes to the runtime's sine and cosine.
enum TrigArgument { NoTrig, TrigOfRe, TrigOfIm };

struct Method {
    const char* Name;
    bool Binary;
    Result (*Call)(IComplexMath* m, ::Complex a, ::Complex b);
    unsigned Runtime;
    TrigArgument Trig;
};

Result Real(HRESULT hr, double x) {
    return {hr, {x, 0}};
}

// clang-format off
#define CM_BINARY(name) [](IComplexMath* m, ::Complex a, ::Complex b) { Result r{}; r.Hr = m->name(&a, &b, &r.Value); return r; }
#define CM_UNARY(name) [](IComplexMath* m, ::Complex a, ::Complex) { Result r{}; r.Hr = m->name(&a, &r.Value); return r; }
#define CM_REAL(name) [](IComplexMath* m, ::Complex a, ::Complex) { double x = 0; const HRESULT hr = m->name(&a, &x); return Real(hr, x); }
const Method kMethods[] = {
    {"Make",     false, [](IComplexMath* m, ::Complex a, ::Complex) { Result r{}; r.Hr = m->Make(a.Re, a.Im, &r.Value); return r; }, None, NoTrig},
    {"Add",      true,  CM_BINARY(Add),      None,    NoTrig},
    {"Subtract", true,  CM_BINARY(Subtract), None,    NoTrig},
    {"Multiply", true,  CM_BINARY(Multiply), None,    NoTrig},
    {"Divide",   true,  CM_BINARY(Divide),   None,    NoTrig},
    {"Norm",     false, CM_REAL(Norm),       None,    NoTrig},
    {"Conj",     false, CM_UNARY(Conj),      None,    NoTrig},
    {"Abs",      false, CM_REAL(Abs),        None,    NoTrig},
    {"Arg",      false, CM_REAL(Arg),        Atan2Re, NoTrig},
    {"Sqrt",     false, CM_UNARY(Sqrt),      None,    NoTrig},
    {"Log",      false, CM_UNARY(Log),       Atan2Im, NoTrig},
    {"Log10",    false, CM_UNARY(Log10),     Atan2Im, NoTrig},
    {"Exp",      false, CM_UNARY(Exp),       TrigBoth, TrigOfIm},
    {"Cos",      false, CM_UNARY(Cos),       TrigBoth, TrigOfRe},
    {"Cosh",     false, CM_UNARY(Cosh),      TrigBoth, TrigOfIm},
    {"Sin",      false, CM_UNARY(Sin),       TrigBoth, TrigOfRe},
    {"Sinh",     false, CM_UNARY(Sinh),      TrigBoth, TrigOfIm},
    {"Polar",    false, [](IComplexMath* m, ::Complex a, ::Complex) { Result r{}; r.Hr = m->Polar(a.Re, a.Im, &r.Value); return r; }, TrigBoth, TrigOfIm},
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
    // 32-bit runtime, 24-bit control: its sine and cosine crash from about 2^20 on.
    const bool skipHugeTrig = sizeof(void*) == 4 && bits == 24;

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

    size_t compared = 0, skipped = 0, runtimeChanged = 0, failures = 0;
    uint64_t runtimeMaxUlp = 0;
    IComplexMath* math = math_.Get();
    for (size_t i = 0; i < first.size(); ++i) {
        const ::Complex a = first[i], b = second[i];
        const double trig = m.Trig == TrigOfRe ? a.Re : a.Im;
        if (m.Trig != NoTrig && skipHugeTrig && !(std::fabs(trig) < 0x1p20)) {
            ++skipped;
            continue;
        }
        ++compared;
        const Result wide = Under(64, [&] { return m.Call(math, a, b); });
        const Result narrow = Under(bits, [&] { return m.Call(math, a, b); });
        const bool sameRe = SameBits(wide.Value.Re, narrow.Value.Re), sameIm = SameBits(wide.Value.Im, narrow.Value.Im);
        if (wide.Hr == narrow.Hr && sameRe && sameIm) continue;
        // Did the runtime's own result change for this argument?
        bool runtime = false;
        if (m.Runtime & (Atan2Re | Atan2Im)) {
            const double t64 = Under(64, [&] { return cm::libm::Atan2(a.Im, a.Re); });
            const double tn = Under(bits, [&] { return cm::libm::Atan2(a.Im, a.Re); });
            runtime = !SameBits(t64, tn);
        }
        if (m.Runtime & TrigBoth) {
            const double s64 = Under(64, [&] { return cm::libm::Sin(trig); });
            const double sn = Under(bits, [&] { return cm::libm::Sin(trig); });
            const double c64 = Under(64, [&] { return cm::libm::Cos(trig); });
            const double cn = Under(bits, [&] { return cm::libm::Cos(trig); });
            runtime = runtime || !SameBits(s64, sn) || !SameBits(c64, cn);
        }
        const bool reExplained = sameRe || (runtime && (m.Runtime & (Atan2Re | TrigBoth)));
        const bool imExplained = sameIm || (runtime && (m.Runtime & (Atan2Im | TrigBoth)));
        if (wide.Hr == narrow.Hr && reExplained && imExplained) {
            ++runtimeChanged;
            if (!sameRe) runtimeMaxUlp = std::max(runtimeMaxUlp, ulptest::Distance(wide.Value.Re, narrow.Value.Re));
            if (!sameIm) runtimeMaxUlp = std::max(runtimeMaxUlp, ulptest::Distance(wide.Value.Im, narrow.Value.Im));
            continue;
        }
        if (++failures <= 5) {
            ADD_FAILURE() << std::hexfloat << m.Name << "(" << a.Re << ", " << a.Im << ")"
                          << (m.Binary ? "(" + std::to_string(b.Re) + ", " + std::to_string(b.Im) + ")" : "")
                          << " under the " << bits << "-bit control: hr " << narrow.Hr << " (" << narrow.Value.Re
                          << ", " << narrow.Value.Im << "); under 64-bit: hr " << wide.Hr << " (" << wide.Value.Re
                          << ", " << wide.Value.Im << ")";
        }
    }
    EXPECT_EQ(failures, 0u) << m.Name;
    std::printf(
        "  %-8s %d-bit control: %zu arguments, %zu differ where the C runtime's own result does"
        " (max %llu ulp), %zu left out\n",
        m.Name, bits, compared, runtimeChanged, static_cast<unsigned long long>(runtimeMaxUlp), skipped);
}

INSTANTIATE_TEST_SUITE_P(Methods, PrecisionControl, ::testing::ValuesIn(kMethods),
                         [](const ::testing::TestParamInfo<Method>& info) { return std::string(info.param.Name); });

}  // namespace
