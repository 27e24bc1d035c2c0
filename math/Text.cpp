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
// digits: 1 to 17 significant digits, correctly rounded, trailing zeros
// dropped; 0 for the shortest that read back exactly.
char* WriteMagnitude(uint64_t bits, char* out, int digits) noexcept {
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
    // The digits in scientific form: "d[.ddd]e±XX".
    char scientific[40];
    const double value = std::bit_cast<double>(bits);
    const auto converted =
        digits == 0 ? std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific)
                    : std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific,
                                    digits - 1);
    const char* p = scientific;
    const char* const end = converted.ptr;
    char written[20];
    int k = 0;
    for (; p != end && *p != 'e'; ++p) {
        if (*p != '.') written[k++] = *p;
    }
    while (k > 1 && written[k - 1] == '0') --k;
    int exponent = 0;
    std::from_chars(p + (p[1] == '+' ? 2 : 1), end, exponent);
    const int n = exponent + 1;

    if (k <= n && n <= 21) {
        std::memcpy(out, written, k);
        out += k;
        for (int i = k; i < n; ++i) *out++ = '0';
    } else if (0 < n && n <= 21) {
        std::memcpy(out, written, n);
        out += n;
        *out++ = '.';
        std::memcpy(out, written + n, k - n);
        out += k - n;
    } else if (-6 < n && n <= 0) {
        *out++ = '0';
        *out++ = '.';
        for (int i = n; i < 0; ++i) *out++ = '0';
        std::memcpy(out, written, k);
        out += k;
    } else {
        *out++ = written[0];
        if (k > 1) {
            *out++ = '.';
            std::memcpy(out, written + 1, k - 1);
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

// The refusal's reason, built in place; cut at its capacity.
class ReasonWriter {
public:
    explicit ReasonWriter(TextRefusal* refusal) noexcept : refusal_(refusal) {
        if (refusal_ != nullptr) refusal_->length = 0;
    }
    ReasonWriter& operator<<(std::string_view part) noexcept {
        if (refusal_ == nullptr) return *this;
        for (char c : part) {
            if (refusal_->length == sizeof refusal_->reason) break;
            refusal_->reason[refusal_->length++] = c;
        }
        return *this;
    }
    // A piece of the text, quoted and cut after a couple of dozen characters.
    ReasonWriter& Quoted(std::string_view piece) noexcept {
        constexpr std::size_t kLongest = 24;
        return *this << "\"" << piece.substr(0, kLongest) << (piece.size() > kLongest ? "...\"" : "\"");
    }

private:
    TextRefusal* refusal_;
};

double Signed(double magnitude, bool negative) noexcept {
    if (std::isnan(magnitude)) return magnitude;
    return negative ? -magnitude : magnitude;
}

// Reads the text, one position at a time, and on a refusal says where and
// what was expected there. "After" names the last piece read: a sign, a
// number, an imaginary part with its unit, a parenthesis or the comma.
class Reader {
public:
    Reader(std::string_view text, TextRefusal* refusal) noexcept
        : p_(text.data()), end_(text.data() + text.size()), reason_(refusal) {}

    bool Read(Complex& z) noexcept {
        SkipSpaces();
        if (p_ == end_) return Fail(reason_ << "a complex number such as 3+4i was expected");
        if (*p_ == '(') {
            Take(1);
            SkipSpaces();
            bool realOnly = false;
            if (!Body(z, realOnly, true)) return false;
            SkipSpaces();
            if (realOnly && p_ != end_ && *p_ == ',') {
                // The (re,im) form of C++ streams.
                Take(1);
                SkipSpaces();
                double im;
                if (!Real(im)) return false;
                z.Im = im;
                SkipSpaces();
                if (p_ == end_ || *p_ != ')') return Fail(After("\")\" was expected"));
            } else if (p_ == end_ || *p_ != ')') {
                return Fail(After(realOnly ? "\"+\", \"-\", \",\" or \")\" was expected" : "\")\" was expected"));
            }
            Take(1);
            SkipSpaces();
            if (p_ != end_) return Fail(After("the end of the text was expected"));
            return true;
        }
        bool realOnly = false;
        if (!Body(z, realOnly, false)) return false;
        SkipSpaces();
        if (p_ == end_) return true;
        if (realOnly) return Fail(After("a sign (+ or -) and an imaginary part, or the end of the text, was expected"));
        if (*p_ == '+' || *p_ == '-')
            return Fail(After("the end of the text was expected (the real part goes first, as in 3+4i)"));
        return Fail(After("the end of the text was expected"));
    }

private:
    static bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }
    static bool IsUnit(char c) noexcept { return c == 'i' || c == 'j' || c == 'I' || c == 'J'; }
    static bool Fail(ReasonWriter&) noexcept { return false; }

    void SkipSpaces() noexcept {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t')) ++p_;
    }

    // Moves on by n characters, which become the last piece read.
    void Take(std::size_t n) noexcept {
        last_ = std::string_view(p_, n);
        p_ += n;
    }

    ReasonWriter& After(std::string_view expected) noexcept {
        reason_ << expected;
        if (last_.empty()) return reason_ << " at the start";
        return (reason_ << " after ").Quoted(last_);
    }

    // A '+' or '-': true and negative set; otherwise false and nothing read.
    bool Sign(bool& negative) noexcept {
        if (p_ == end_ || (*p_ != '+' && *p_ != '-')) return false;
        negative = *p_ == '-';
        Take(1);
        return true;
    }

    // A case-insensitive word, read only when it is there.
    bool Word(const char* word) noexcept {
        const std::size_t length = std::strlen(word);
        if (static_cast<std::size_t>(end_ - p_) < length) return false;
        for (std::size_t i = 0; i < length; ++i) {
            if ((p_[i] | 0x20) != word[i]) return false;
        }
        Take(length);
        return true;
    }

    // An unsigned number. Absent: true with present = false, nothing read.
    // Malformed or out of double's range: false, the reason given.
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
        while (q != end_ && IsDigit(*q)) ++q;
        bool hasDigits = q != start;
        if (q != end_ && *q == '.') {
            const char* const fraction = ++q;
            while (q != end_ && IsDigit(*q)) ++q;
            hasDigits = hasDigits || q != fraction;
            if (!hasDigits) return Fail(reason_ << "a digit was expected before or after \".\"");
        }
        if (!hasDigits) return true;
        const char* const mantissaEnd = q;
        if (q != end_ && (*q == 'e' || *q == 'E')) {
            ++q;
            if (q != end_ && (*q == '+' || *q == '-')) ++q;
            const char* const exponent = q;
            while (q != end_ && IsDigit(*q)) ++q;
            if (q == exponent) {
                return Fail((reason_ << "digits of the exponent were expected after ")
                                .Quoted(std::string_view(start, static_cast<std::size_t>(q - start))));
            }
        }
        const std::string_view written(start, static_cast<std::size_t>(q - start));
        double parsed = 0;
        const auto result = std::from_chars(start, q, parsed, std::chars_format::general);
        if (result.ec == std::errc::result_out_of_range) {
            // A nonzero mantissa with a negative exponent is too small; otherwise too large.
            const bool tiny = mantissaEnd != q && mantissaEnd[1] == '-';
            reason_ << written.substr(0, 24) << (written.size() > 24 ? "..." : "");
            return Fail(reason_ << (tiny ? " is below the smallest double (about 4.9e-324)"
                                         : " is beyond the range of a double"));
        }
        if (result.ec != std::errc() || result.ptr != q) return Fail(reason_ << "a number was expected");
        Take(static_cast<std::size_t>(q - start));
        value = parsed;
        present = true;
        return true;
    }

    // A signed real number, for the (re,im) form.
    bool Real(double& value) noexcept {
        bool negative = false;
        Sign(negative);
        bool present = false;
        if (!Number(value, present)) return false;
        if (!present) return Fail(After("a number was expected"));
        value = Signed(value, negative);
        return true;
    }

    // The spreadsheet form: a real part, an imaginary part, or both.
    // realOnly: a real part alone was read (so a ',' may follow in parentheses).
    bool Body(Complex& z, bool& realOnly, bool inParentheses) noexcept {
        const char* const partStart = p_;
        bool negative = false;
        const bool hasSign = Sign(negative);
        double first = 1;
        bool present = false;
        if (!Number(first, present)) return false;
        if (p_ != end_ && IsUnit(*p_)) {
            TakeImaginary(partStart);
            z = {0.0, Signed(first, negative)};
            return true;
        }
        if (!present) {
            if (hasSign) return Fail(After("a number or i was expected"));
            return Fail(
                After(inParentheses ? "a complex number was expected" : "a complex number such as 3+4i was expected"));
        }
        if (UnitAfterSpace()) return false;
        z = {Signed(first, negative), 0.0};
        SkipSpaces();
        if (p_ == end_ || !Sign(negative)) {
            realOnly = true;
            return true;
        }
        const std::string_view sign = last_;
        SkipSpaces();
        const char* const imStart = p_;
        double second = 1;
        if (!Number(second, present)) return false;
        if (p_ == end_ || !IsUnit(*p_)) {
            if (present && UnitAfterSpace()) return false;
            last_ = sign;
            return Fail(After("a number followed by i or j was expected"));
        }
        TakeImaginary(imStart);
        z.Im = Signed(second, negative);
        return true;
    }

    // The unit of an imaginary part that began at start.
    void TakeImaginary(const char* start) noexcept {
        ++p_;
        last_ = std::string_view(start, static_cast<std::size_t>(p_ - start));
    }

    // "4 i": the refusal, and true, where a unit follows the number after spaces.
    bool UnitAfterSpace() noexcept {
        const char* q = p_;
        while (q != end_ && (*q == ' ' || *q == '\t')) ++q;
        if (q == p_ || q == end_ || !IsUnit(*q)) return false;
        (reason_ << "i or j was expected right after ").Quoted(last_) << ", without a space";
        return true;
    }

    const char* p_;
    const char* end_;
    std::string_view last_;
    ReasonWriter reason_;
};

}  // namespace

std::size_t FormatComplex(Complex z, char* buffer, int digits, char unit) noexcept {
    if (digits < 0 || digits > 17) digits = 0;
    const uint64_t re = std::bit_cast<uint64_t>(z.Re);
    const uint64_t im = std::bit_cast<uint64_t>(z.Im);
    char* out = buffer;
    const bool writeIm = im != 0;
    // A +0 real part goes only beside a nonzero imaginary part: (+0, -0) is "0-0i".
    const bool writeRe = (im & ~kSignBit) == 0 || re != 0;
    if (writeRe) {
        if (WrittenNegative(re)) *out++ = '-';
        out = WriteMagnitude(re & ~kSignBit, out, digits);
    }
    if (writeIm) {
        if (WrittenNegative(im)) {
            *out++ = '-';
        } else if (writeRe) {
            *out++ = '+';
        }
        if ((im & ~kSignBit) != kOneBits) out = WriteMagnitude(im & ~kSignBit, out, digits);
        *out++ = unit;
    }
    return static_cast<std::size_t>(out - buffer);
}

bool ParseComplex(std::string_view text, Complex& z, TextRefusal* refusal) noexcept {
    ConversionEnvironment environment;
    Complex parsed{0.0, 0.0};
    if (!Reader(text, refusal).Read(parsed)) return false;
    z = parsed;
    return true;
}

bool ParseComplex(std::string_view text, Complex& z) noexcept {
    return ParseComplex(text, z, nullptr);
}

}  // namespace cm
