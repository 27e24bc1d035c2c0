// The arguments of the check that the native build and both DLLs give the
// same bits: made the same way in every build from bit patterns alone (no
// math library), and a digest of each function's results per block of
// arguments, so that a mismatch names the block it is in. The digests of
// the native build are tests/data/identity.txt; tests/native/IdentityTest.cpp
// checks and writes that file, tests/win/functions/Identity.cpp checks the DLLs
// against it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace identity {

struct Parts {
    double Re, Im;
};

struct Arguments {
    Parts A, B;
};

// The operand kinds of the functions: one complex, two, a real result, two doubles.
enum Kind { Unary, Binary, Real, Doubles };

struct Function {
    const char* Name;
    Kind Type;
};

// Every function of the core that a class method exposes, in the file's order.
inline constexpr Function kFunctions[] = {
    {"Make", Doubles}, {"Add", Binary},  {"Subtract", Binary}, {"Multiply", Binary}, {"Divide", Binary},
    {"Norm", Real},    {"Conj", Unary},  {"Abs", Real},        {"Arg", Real},        {"Sqrt", Unary},
    {"Log", Unary},    {"Log10", Unary}, {"Exp", Unary},       {"Cos", Unary},       {"Cosh", Unary},
    {"Sin", Unary},    {"Sinh", Unary},  {"Polar", Doubles},   {"Tan", Unary},       {"Tanh", Unary},
    {"Asin", Unary},   {"Acos", Unary},  {"Atan", Unary},      {"Asinh", Unary},     {"Acosh", Unary},
    {"Atanh", Unary},  {"Proj", Unary},  {"Log2", Unary},      {"Pow", Binary},
};

inline double FromBits(uint64_t b) {
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// SplitMix64.
inline uint64_t Next(uint64_t& s) {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Zeros, subnormals, the ends of the normal range, values near 1, huge
// circular arguments, infinities and a NaN.
inline const std::vector<double>& SpecialParts() {
    static const std::vector<double> parts = {
        0.0,
        -0.0,
        0x1p-1074,
        -0x1.7b5p-1062,
        0x1p-1022,
        1e-300,
        0.6,
        -0.8,
        1,
        -1,
        3,
        0.5,
        718274.56,
        1e22,
        1e300,
        -0x1.fffffffffffffp+1023,
        FromBits(0x7FF0000000000000ull),
        FromBits(0xFFF0000000000000ull),
        FromBits(0x7FF8000000000000ull),
        1.0000000001,
        -1.635e60,
    };
    return parts;
}

// A random finite part: a third moderate (2^-8 to 2^8), a third near 1, a
// third any finite pattern.
inline double RandomPart(uint64_t& s) {
    const uint64_t r = Next(s), f = Next(s) & 0x000FFFFFFFFFFFFFull, sign = (r & 1) << 63;
    switch (r % 3) {
        case 0:
            return FromBits(sign | ((1023 + (r >> 8) % 17 - 8) << 52) | f);
        case 1:
            return FromBits(sign | (((r >> 8) & 1 ? 1023ull : 1022ull) << 52) | f);
        default:
            for (uint64_t b = Next(s);; b = Next(s))
                if (((b >> 52) & 0x7FF) != 0x7FF) return FromBits(b);
    }
}

// Every special pairing of the parts for the first operand (each with one
// special second operand), then random operands.
inline std::vector<Arguments> AllArguments() {
    const std::vector<double>& s = SpecialParts();
    const size_t n = s.size();
    std::vector<Arguments> args;
    size_t i = 0;
    for (double re : s)
        for (double im : s) {
            args.push_back({{re, im}, {s[(i * 7 + 3) % n], s[(i * 11 + 5) % n]}});
            ++i;
        }
    uint64_t seed = 20261220;
    for (int k = 0; k < 1500; ++k) {
        const double a = RandomPart(seed), b = RandomPart(seed), c = RandomPart(seed), d = RandomPart(seed);
        args.push_back({{a, b}, {c, d}});
    }
    return args;
}

constexpr size_t kBlock = 64;

// FNV-1a over a result's 16 bytes, one digest per block of kBlock results.
class Digests {
public:
    void Add(Parts r) {
        if (count_ % kBlock == 0) digests_.push_back(0xcbf29ce484222325ull);
        unsigned char bytes[16];
        std::memcpy(bytes, &r.Re, 8);
        std::memcpy(bytes + 8, &r.Im, 8);
        for (unsigned char b : bytes) digests_.back() = (digests_.back() ^ b) * 0x100000001b3ull;
        ++count_;
    }
    const std::vector<uint64_t>& Values() const { return digests_; }

private:
    std::vector<uint64_t> digests_;
    size_t count_ = 0;
};

// One argument and its result, every double in hexadecimal bits: what
// --dump (natively) and CM_IDENTITY_DUMP (in the DLL tests) print, to find a
// mismatch that a digest shows.
inline void Dump(const Arguments& x, Parts r) {
    uint64_t v[6];
    const double d[6] = {x.A.Re, x.A.Im, x.B.Re, x.B.Im, r.Re, r.Im};
    std::memcpy(v, d, sizeof v);
    std::printf("%016llx %016llx %016llx %016llx -> %016llx %016llx\n", static_cast<unsigned long long>(v[0]),
                static_cast<unsigned long long>(v[1]), static_cast<unsigned long long>(v[2]),
                static_cast<unsigned long long>(v[3]), static_cast<unsigned long long>(v[4]),
                static_cast<unsigned long long>(v[5]));
}

// One line of the file: the name, then the digests in hexadecimal.
inline std::string Line(const char* name, const Digests& d) {
    std::string line = name;
    char hex[24];
    for (uint64_t v : d.Values()) {
        std::snprintf(hex, sizeof hex, " %016llx", static_cast<unsigned long long>(v));
        line += hex;
    }
    return line;
}

}  // namespace identity
