// Sums and products of any number of operands.
//
// Sum: each part is the exact sum of the operands' parts, rounded once to
// nearest (ties to even), whatever their order and however much cancels.
// The exact sum is kept in a fixed-point accumulator that spans the whole
// double range, 2^-1074 to 2^1024, with 2^31 operands' worth of headroom:
// 32-bit limbs held in 64-bit integers, so a limb takes 2^31 additions
// before its carries must be passed on. Integer arithmetic throughout: the
// result does not depend on the x87 precision control or the order.
//
// Special values, as IEEE addition gives them in any order: a NaN part among
// the operands, or infinities of both signs, give NaN; infinities of one sign
// give that infinity; a finite exact sum beyond the range gives the infinity
// of its sign; an exact zero is -0 only when every operand's part is -0 (one
// or more), otherwise +0. The empty sum is +0 + i0.
//
// Product: the operands multiplied from the first on with the core's
// Multiply, whose parts are each rounded once (within 0.5 ulp), so
// Product(a, b) is Multiply(a, b) bit for bit. The normwise relative error of
// a product of n operands is at most (n - 1) 2^-53 (1 + n 2^-53); a part
// that cancels may be relatively less accurate. An intermediate product
// beyond the range gives the infinities and zeros that Multiply gives for it.
// Special values are Multiply's, step by step. The empty product is 1 + i0.
#include <cstdint>
#include <cstring>

#include "Complex.h"
#include "Bits.h"
#include "Exact.h"

namespace cm {
namespace {

constexpr uint64_t kSignBit = 0x8000000000000000ull;
constexpr uint64_t kExponentMask = 0x7FF0000000000000ull;
constexpr uint64_t kFractionMask = 0x000FFFFFFFFFFFFFull;

// The exact sum of doubles, as an integer number of units of 2^-1074.
class Accumulator {
public:
    void Add(double x) noexcept {
        uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        const uint64_t biased = (bits & kExponentMask) >> 52;
        const bool negative = (bits & kSignBit) != 0;
        if (biased == 0x7FF) {
            if ((bits & kFractionMask) != 0)
                nan_ = true;
            else if (negative)
                negativeInfinity_ = true;
            else
                positiveInfinity_ = true;
            return;
        }
        allNegativeZeros_ = allNegativeZeros_ && bits == kSignBit;
        // x = m * 2^(shift - 1074), m an integer below 2^53.
        const uint64_t m = biased == 0 ? bits & kFractionMask : (bits & kFractionMask) | (1ull << 52);
        if (m == 0) return;
        const unsigned shift = biased == 0 ? 0 : static_cast<unsigned>(biased - 1);
        const unsigned limb = shift / 32, offset = shift % 32;
        // m << offset spans at most three limbs (53 + 31 bits).
        const uint64_t above = offset == 0 ? m >> 32 : m >> (32 - offset);  // the bits from 32 up
        const int64_t parts[3] = {static_cast<int64_t>((m << offset) & 0xFFFFFFFFu),
                                  static_cast<int64_t>(above & 0xFFFFFFFFu), static_cast<int64_t>(above >> 32)};
        for (int i = 0; i < 3; ++i) limbs_[limb + i] += negative ? -parts[i] : parts[i];
        if (++pending_ == kCarryInterval) Carry();
    }

    // The exact sum rounded to nearest, ties to even.
    double Round() noexcept {
        if (nan_ || (positiveInfinity_ && negativeInfinity_)) return __builtin_nan("");
        if (positiveInfinity_) return __builtin_inf();
        if (negativeInfinity_) return -__builtin_inf();
        Carry();
        // Every limb now in [0, 2^32) but the top one, which holds the sign.
        const bool negative = limbs_[kLimbs - 1] < 0;
        if (negative) {
            for (int64_t& limb : limbs_) limb = -limb;
            Carry();
        }
        int top = kLimbs - 1;
        while (top >= 0 && limbs_[top] == 0) --top;
        if (top < 0) return allNegativeZeros_ ? -0.0 : 0.0;
        const double magnitude = RoundMagnitude(top);
        return negative ? -magnitude : magnitude;
    }

private:
    // Bits 0 .. 2098 of the magnitude, and 31 bits of headroom.
    static constexpr unsigned kLimbs = 68;
    static constexpr unsigned kCarryInterval = 1u << 30;

    // Passes each limb's bits above 32 on to the next (arithmetic shift, so
    // negative limbs borrow).
    void Carry() noexcept {
        for (unsigned i = 0; i + 1 < kLimbs; ++i) {
            const int64_t carry = limbs_[i] >> 32;  // floor division by 2^32
            limbs_[i] -= carry * (int64_t{1} << 32);
            limbs_[i + 1] += carry;
        }
        pending_ = 0;
    }

    uint64_t Bit(int position) const noexcept {
        if (position < 0) return 0;
        return (static_cast<uint64_t>(limbs_[position / 32]) >> (position % 32)) & 1;
    }

    // Whether any bit below position is set.
    bool AnyBelow(int position) const noexcept {
        if (position <= 0) return false;
        const int limb = position / 32, offset = position % 32;
        if (offset != 0 && (static_cast<uint64_t>(limbs_[limb]) & ((1ull << offset) - 1)) != 0) return true;
        for (int i = 0; i < limb; ++i)
            if (limbs_[i] != 0) return true;
        return false;
    }

    // The nonnegative integer in the limbs, top the highest nonzero one, times
    // 2^-1074, rounded to a double.
    double RoundMagnitude(int top) const noexcept {
        const uint64_t head = static_cast<uint64_t>(limbs_[top]);
        const int high = top * 32 + 63 - __builtin_clzll(head);  // the highest set bit
        if (high < 53) {
            // Below 2^53 units: exact, a subnormal or the bottom of the normals.
            uint64_t m = 0;
            for (int i = top; i >= 0; --i) m = (m << 32) | static_cast<uint64_t>(limbs_[i]);
            return static_cast<double>(m) * 0x1p-1074;
        }
        // The 53 bits from high down, then the rounding bit and the rest.
        const int low = high - 52;
        uint64_t m = 0;
        for (int p = high; p >= low; --p) m = (m << 1) | Bit(p);
        const uint64_t half = Bit(low - 1);
        if (half != 0 && (AnyBelow(low - 1) || (m & 1) != 0)) ++m;  // m may reach 2^53: still exact
        // m * 2^(low - 1074): two steps, the first exact, the second rounding
        // only by overflowing to infinity.
        const int scale = low - 1074;
        const int first = scale / 2;
        return static_cast<double>(m) * fp::PowerOfTwoAny(first) * fp::PowerOfTwoAny(scale - first);
    }

    int64_t limbs_[kLimbs] = {};
    unsigned pending_ = 0;
    bool nan_ = false, positiveInfinity_ = false, negativeInfinity_ = false;
    bool allNegativeZeros_ = true;
};

}  // namespace

Complex Sum(const Complex* operands, std::size_t count) noexcept {
    if (count == 0) return {0.0, 0.0};
    Accumulator re, im;
    for (std::size_t i = 0; i < count; ++i) {
        re.Add(operands[i].Re);
        im.Add(operands[i].Im);
    }
    return {re.Round(), im.Round()};
}

Complex Product(const Complex* operands, std::size_t count) noexcept {
    if (count == 0) return {1.0, 0.0};
    Complex product = operands[0];
    for (std::size_t i = 1; i < count; ++i) MultiplyAssign(product, operands[i]);
    return product;
}

}  // namespace cm
