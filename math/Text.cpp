#include "Text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

namespace cm {
namespace {

// Reading runs in a floating-point environment of its own: IEEE double,
// round to nearest, every exception masked; the caller's is given back
// exactly as it was, flags raised meanwhile dropped. The standard library's
// reader computes its fast path in floating point, on 32-bit x86 in x87
// registers (its library is not built for SSE2): under the 24-bit precision
// control of a Direct3D host, or a 64-bit one, it would round wrongly, and an
// unmasked trap would fire in it. Writing needs none: the shortest digits
// come from integer arithmetic, and the parts are classified by their bits.
class ConversionEnvironment {
public:
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
    ConversionEnvironment() noexcept {
        __asm__ volatile("fnstenv %0" : "=m"(x87_) : : "memory");  // also masks every x87 exception
        const unsigned short control = static_cast<unsigned short>((x87_[0] & ~0x0F3F) | 0x023F);
        __asm__ volatile("fldcw %0" : : "m"(control) : "memory");
#if defined(__SSE__)
        __asm__ volatile("stmxcsr %0" : "=m"(mxcsr_) : : "memory");
        const unsigned quiet = 0x1F80;
        __asm__ volatile("ldmxcsr %0" : : "m"(quiet) : "memory");
#endif
    }
    ~ConversionEnvironment() {
#if defined(__SSE__)
        __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr_) : "memory");
#endif
        __asm__ volatile("fldenv %0" : : "m"(x87_) : "memory");
    }

private:
    unsigned short x87_[14];  // the 28-byte protected-mode environment
#if defined(__SSE__)
    unsigned mxcsr_;
#endif
#else
    // Elsewhere the conversions run in the caller's environment.
    ConversionEnvironment() noexcept {}
    ~ConversionEnvironment() {}
#endif
};

constexpr uint64_t kSignBit = 0x8000000000000000ull;
constexpr uint64_t kInfinityBits = 0x7FF0000000000000ull;
constexpr uint64_t kOneBits = 0x3FF0000000000000ull;

// Writes a magnitude, given by its bits (no floating-point load, which on
// 32-bit x86 could quiet a signalling NaN or trap), in ECMAScript's layout,
// from its k shortest digits d1..dk and the decimal exponent n,
// value = 0.d1..dk * 10^n.
char* WriteMagnitude(uint64_t bits, char* out) noexcept {
    if (bits > kInfinityBits) {
        std::memcpy(out, "nan", 3);
        return out + 3;
    }
    if (bits == kInfinityBits) {
        std::memcpy(out, "inf", 3);
        return out + 3;
    }
    if (bits == 0) {
        *out = '0';
        return out + 1;
    }
    // The shortest round-trip digits in scientific form: "d[.ddd]e±XX".
    char scientific[32];
    const auto converted = std::to_chars(scientific, scientific + sizeof scientific, std::bit_cast<double>(bits),
                                         std::chars_format::scientific);
    const char* p = scientific;
    const char* const end = converted.ptr;
    char digits[20];
    int k = 0;
    for (; p != end && *p != 'e'; ++p) {
        if (*p != '.') digits[k++] = *p;
    }
    int exponent = 0;
    std::from_chars(p + (p[1] == '+' ? 2 : 1), end, exponent);
    const int n = exponent + 1;

    if (k <= n && n <= 21) {
        std::memcpy(out, digits, k);
        out += k;
        for (int i = k; i < n; ++i) *out++ = '0';
    } else if (0 < n && n <= 21) {
        std::memcpy(out, digits, n);
        out += n;
        *out++ = '.';
        std::memcpy(out, digits + n, k - n);
        out += k - n;
    } else if (-6 < n && n <= 0) {
        *out++ = '0';
        *out++ = '.';
        for (int i = n; i < 0; ++i) *out++ = '0';
        std::memcpy(out, digits, k);
        out += k;
    } else {
        *out++ = digits[0];
        if (k > 1) {
            *out++ = '.';
            std::memcpy(out, digits + 1, k - 1);
            out += k - 1;
        }
        *out++ = 'e';
        *out++ = exponent < 0 ? '-' : '+';
        out = std::to_chars(out, out + 4, exponent < 0 ? -exponent : exponent).ptr;
    }
    return out;
}

// A NaN is written without a sign.
bool WrittenNegative(uint64_t bits) noexcept {
    return (bits & ~kSignBit) <= kInfinityBits && (bits & kSignBit) != 0;
}

// Reads the text, one position at a time.
class Reader {
public:
    explicit Reader(std::string_view text) noexcept : p_(text.data()), end_(text.data() + text.size()) {}

    bool AtEnd() const noexcept { return p_ == end_; }

    void SkipSpaces() noexcept {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t')) ++p_;
    }

    // A '+' or '-': true and negative set; otherwise false and nothing read.
    bool Sign(bool& negative) noexcept {
        if (p_ == end_ || (*p_ != '+' && *p_ != '-')) return false;
        negative = *p_++ == '-';
        return true;
    }

    // The 'i' or 'j' of an imaginary part.
    bool Unit() noexcept {
        if (p_ == end_ || (*p_ != 'i' && *p_ != 'j')) return false;
        ++p_;
        return true;
    }

    // An unsigned number. Absent: true with present = false, nothing read.
    // Malformed or out of double's range: false.
    bool Number(double& value, bool& present) noexcept {
        present = false;
        if (Word("inf")) {
            value = std::numeric_limits<double>::infinity();
            present = true;
            return true;
        }
        if (Word("nan")) {
            value = std::numeric_limits<double>::quiet_NaN();
            present = true;
            return true;
        }
        const char* const start = p_;
        const char* q = p_;
        const char* const integer = q;
        while (q != end_ && IsDigit(*q)) ++q;
        bool hasDigits = q != integer;
        if (q != end_ && *q == '.') {
            const char* const fraction = ++q;
            while (q != end_ && IsDigit(*q)) ++q;
            hasDigits = hasDigits || q != fraction;
            if (!hasDigits) return false;  // a lone '.'
        }
        if (!hasDigits) return true;
        if (q != end_ && (*q == 'e' || *q == 'E')) {
            ++q;
            if (q != end_ && (*q == '+' || *q == '-')) ++q;
            const char* const exponent = q;
            while (q != end_ && IsDigit(*q)) ++q;
            if (q == exponent) return false;
        }
        double parsed = 0;
        const auto result = std::from_chars(start, q, parsed, std::chars_format::general);
        if (result.ec != std::errc() || result.ptr != q) return false;
        p_ = q;
        value = parsed;
        present = true;
        return true;
    }

private:
    static bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

    // A case-insensitive word, read only when it is there.
    bool Word(const char* word) noexcept {
        const std::size_t length = std::strlen(word);
        if (static_cast<std::size_t>(end_ - p_) < length) return false;
        for (std::size_t i = 0; i < length; ++i) {
            if ((p_[i] | 0x20) != word[i]) return false;
        }
        p_ += length;
        return true;
    }

    const char* p_;
    const char* end_;
};

double Signed(double magnitude, bool negative) noexcept {
    if (std::isnan(magnitude)) return magnitude;
    return negative ? -magnitude : magnitude;
}

}  // namespace

std::size_t FormatComplex(Complex z, char* buffer) noexcept {
    const uint64_t re = std::bit_cast<uint64_t>(z.Re);
    const uint64_t im = std::bit_cast<uint64_t>(z.Im);
    char* out = buffer;
    const bool writeIm = im != 0;
    // A +0 real part goes only beside a nonzero imaginary part: (+0, -0) is "0-0i".
    const bool writeRe = (im & ~kSignBit) == 0 || re != 0;
    if (writeRe) {
        if (WrittenNegative(re)) *out++ = '-';
        out = WriteMagnitude(re & ~kSignBit, out);
    }
    if (writeIm) {
        if (WrittenNegative(im)) {
            *out++ = '-';
        } else if (writeRe) {
            *out++ = '+';
        }
        if ((im & ~kSignBit) != kOneBits) out = WriteMagnitude(im & ~kSignBit, out);
        *out++ = 'i';
    }
    return static_cast<std::size_t>(out - buffer);
}

bool ParseComplex(std::string_view text, Complex& z) noexcept {
    ConversionEnvironment environment;
    Reader reader(text);
    reader.SkipSpaces();
    bool negative = false;
    reader.Sign(negative);
    double first = 1;
    bool present = false;
    if (!reader.Number(first, present)) return false;

    Complex parsed{0.0, 0.0};
    if (reader.Unit()) {
        parsed.Im = Signed(first, negative);
    } else {
        if (!present) return false;
        parsed.Re = Signed(first, negative);
        reader.SkipSpaces();
        if (!reader.AtEnd()) {
            if (!reader.Sign(negative)) return false;
            reader.SkipSpaces();
            double second = 1;
            if (!reader.Number(second, present) || !reader.Unit()) return false;
            parsed.Im = Signed(second, negative);
        }
    }
    reader.SkipSpaces();
    if (!reader.AtEnd()) return false;
    z = parsed;
    return true;
}

}  // namespace cm
