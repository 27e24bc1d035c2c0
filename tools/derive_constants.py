#!/usr/bin/env python3
"""Derives the constants of the numerical core and checks them.

Derives, at high precision,
  - the table of 2^(j/128), j = 0..128, each entry a 26-bit high part and
    the rest rounded, and the reduction constants 128/ln2 and ln2/128 split;
  - the Taylor coefficients of e^r - 1 (degree 5, |r| <= ln2/256 plus slack)
    and of sinh a = a*(1 + w*R(w)), R(w) = c0*w^3 + ... + c3, below 1/16;
checks the truncation errors with the rounded coefficients, derives the other
split constants and the thresholds, prints every constant as a C++
hexadecimal literal, and checks that math/ holds exactly these literals.
Exits nonzero if a check fails.

Usage: python3 tools/derive_constants.py        (needs mpmath: Debian python3-mpmath)
"""
import sys

import mpmath as mp
from mpmath import mpf

mp.mp.prec = 160


def to_double(x):
    """x rounded to the nearest double (mpmath rounds to nearest at 53 bits)."""
    return float(mp.mpf(x))


def hexlit(x):
    """A C++ hexadecimal floating literal for the double x, without trailing zero digits."""
    sign, h = ("-", float.hex(-x)) if x < 0 else ("", float.hex(x))
    mant, exp = h[2:].split("p")
    mant = mant.rstrip("0").rstrip(".")
    return f"{sign}0x{mant}p{exp}"


def exact(x):
    """The double x as an exact mpf."""
    return mpf(x)


def round_to_bits(x, bits):
    """x rounded to `bits` significant bits."""
    e = mp.floor(mp.log(abs(x), 2))
    scale = mpf(2) ** (bits - 1 - e)
    return mp.nint(x * scale) / scale


# ------------------------------------------------------------------- exp, sinh
LN2 = mp.log(2)
TABLE_SIZE = 128
K_MAX = 2 ** 19  # |k| = |x*128/ln2| < 268700 for |x| <= L
R_MAX = LN2 / (2 * TABLE_SIZE) * (1 + mpf(2) ** -20)  # nearest-integer k, with slack for the rounding of x*128/ln2
S = mpf(2) ** -26
SINH_LIMIT = mpf(1) / 16


def exp_table():
    """2^(j/128) = hi + rest, hi rounded to 26 significant bits (1 <= hi <= 2), rest rounded."""
    rows = []
    for j in range(TABLE_SIZE + 1):
        t = mpf(2) ** (mpf(j) / TABLE_SIZE)
        hi = to_double(round_to_bits(t, 26))
        rest = to_double(t - exact(hi))
        rows.append((hi, rest))
    return rows


def exp_poly_error(c, r):
    """Relative error of 1 + r + r^2/2 + c3*r^3 + c4*r^4 + c5*r^5 against e^r."""
    p = mpf(0)
    for ci in reversed([mpf(1), mpf(1), mpf(0.5)] + [exact(x) for x in c]):
        p = p * r + ci
    return p / mp.exp(r) - 1


def sinh_error(c, w):
    """Relative error of a*(1 + w*R(w)) against sinh a, a = sqrt(w)."""
    a = mp.sqrt(w)
    R = mpf(0)
    for ci in c:
        R = R * w + exact(ci)
    return a * (1 + w * R) / mp.sinh(a) - 1


# ------------------------------------------------------------------------- checks
def check_sources(derived):
    """The literals in math/ must be the derived values (the offsets are written as 0x1p-1)."""
    import pathlib
    import re

    root = pathlib.Path(__file__).resolve().parent.parent / "math"
    text = "\n".join(p.read_text() for p in sorted(root.glob("*.[ch]*")))
    found = {m.group(1): float.fromhex(m.group(2))
             for m in re.finditer(r"\b(k\w+)\s*=\s*(-?0x[0-9a-fA-F.]+p[+-]?\d+)", text)}
    array = re.search(r"kSinhCoefficients\[4\]\s*=\s*\{([^}]*)\}", text)
    if array:
        for i, lit in enumerate(re.findall(r"-?0x[0-9a-fA-F.]+p[+-]?\d+", array.group(1))):
            found[f"kSinhC{i}"] = float.fromhex(lit)
    table = re.search(r"kExp2Table\[129\]\s*=\s*\{(.*?)\n\};", text, re.S)
    if table:
        for j, (hi, rest) in enumerate(re.findall(r"\{(-?0x[0-9a-fA-F.]+p[+-]?\d+),\s*(-?0x[0-9a-fA-F.]+p[+-]?\d+)\}",
                                                   table.group(1))):
            found[f"kExp2Table[{j}].hi"] = float.fromhex(hi)
            found[f"kExp2Table[{j}].rest"] = float.fromhex(rest)
    good = True
    for name, value in derived.items():
        if name in ("kOffsetPositive", "kOffsetNegative"):
            continue  # written inline as +-0x1p-1
        if name not in found:
            print(f"math/: {name} not found", file=sys.stderr)
            good = False
        elif found[name] != value:
            print(f"math/: {name} is {float.hex(found[name])}, derived {float.hex(value)}", file=sys.stderr)
            good = False
    if good:
        print("math/ holds every derived literal")
    return good


# ------------------------------------------------------------------ approximation checks
def max_over(f, a, b, samples):
    return max(abs(f(a + (b - a) * mpf(i) / samples)) for i in range(samples + 1))


def main():
    ok = True
    u = mpf(2) ** -53  # half an ulp of 1, relative
    out = []
    derived = {}

    def lit(name, value, why):
        out.append(f"constexpr double {name} = {hexlit(value)};  // {why}")
        derived[name] = value

    # The table of 2^(j/128).
    table = exp_table()
    worst = mpf(0)
    for j, (hi, rest) in enumerate(table):
        t = mpf(2) ** (mpf(j) / TABLE_SIZE)
        worst = max(worst, abs((exact(hi) + exact(rest)) / t - 1))
        ok &= 1 <= hi <= 2 and exact(hi) == round_to_bits(exact(hi), 26) and abs(rest) < 2.0 ** -25
        derived[f"kExp2Table[{j}].hi"] = hi
        derived[f"kExp2Table[{j}].rest"] = rest
    print(f"2^(j/128) table: hi + rest within 2^{mp.nstr(mp.log(worst, 2), 4)} (relative)")
    ok &= worst < mpf(2) ** -78

    # Reduction: k*kLn2By128High exact for |k| < 2^19.
    ln2_n_high = to_double(round_to_bits(LN2 / TABLE_SIZE, 34))
    ln2_n_low = to_double(LN2 / TABLE_SIZE - exact(ln2_n_high))
    ok &= all(float(k) * ln2_n_high == float(exact(k) * exact(ln2_n_high)) for k in range(K_MAX - 2000, K_MAX))
    lit("kInvLn2By128", to_double(TABLE_SIZE / LN2), "128/ln 2, rounded")
    lit("kLn2By128High", ln2_n_high, "ln2/128 rounded to 34 bits: k*kLn2By128High is exact for |k| < 2^19")
    lit("kLn2By128Low", ln2_n_low, "ln2/128 - kLn2By128High, rounded")
    lit("kRoundingShift", 1.5 * 2.0 ** 52, "(t + 1.5*2^52) - 1.5*2^52 rounds t to an integer")
    rel = abs((exact(ln2_n_high) + exact(ln2_n_low)) / (LN2 / TABLE_SIZE) - 1)
    print(f"ln2/128 split: relative error 2^{mp.nstr(mp.log(rel, 2), 4)}")
    ok &= rel < mpf(2) ** -88

    # e^r - 1: Taylor coefficients 1/k! rounded, k = 3..5.
    ec = [to_double(1 / mp.factorial(k)) for k in range(3, 6)]
    err = max_over(lambda r: exp_poly_error(ec, r), -R_MAX, R_MAX, 400)
    print(f"e^r, degree 5 on |r| <= {mp.nstr(R_MAX, 6)}: relative error 2^{mp.nstr(mp.log(err, 2), 4)}")
    ok &= err < mpf(2) ** -60
    for k, value in zip(range(3, 6), ec):
        lit(f"kExpC{k}", value, f"1/{k}! rounded")

    # sinh a below 1/16: Taylor coefficients 1/9!, 1/7!, 1/5!, 1/3!.
    cd = [to_double(1 / mp.factorial(k)) for k in (9, 7, 5, 3)]
    err = max_over(lambda w: sinh_error(cd, w), S * S, SINH_LIMIT ** 2, 400)
    print(f"sinh, a*(1 + w*R(w)) below 1/16: relative error 2^{mp.nstr(mp.log(err, 2), 4)}")
    ok &= err < mpf(2) ** -63
    for i, value in enumerate(cd):
        lit(f"kSinhC{i}", value, f"1/{(9, 7, 5, 3)[i]}! rounded, coefficient of w^{3 - i} in R")
    # Exp's short way: |x| <= 176 keeps n within -256..255 (|n| <= |x|/ln2 + 1/2).
    ok &= 176 / LN2 + mpf(1) / 2 < 255
    lit("kExpShortWay", 176.0, "below it 2^n stays within 2^+-256")
    lit("kSinhPolynomialLimit", float(SINH_LIMIT), "below it the polynomial; from it e^a - e^-a cancels by at most 8.5")

    # Splits and plain constants.
    one_plus_sqrt2 = 1 + mp.sqrt(2)
    k1 = to_double(round_to_bits(one_plus_sqrt2, 26))
    k2 = to_double(one_plus_sqrt2 - exact(k1))
    lit("kK1", k1, "1 + sqrt 2 to 26 bits")
    lit("kK2", k2, "1 + sqrt 2 - kK1, rounded: kK1 + kK2 carries 1 + sqrt 2 to 79 bits")
    ln2_a = to_double(LN2)
    ln2_b = to_double(LN2 - exact(ln2_a))
    lit("kLn2A", ln2_a, "ln 2, rounded")
    lit("kLn2B", ln2_b, "ln 2 - kLn2A, rounded: the sum carries ln 2 to 106 bits")
    lit("kSqrt2", to_double(mp.sqrt(2)), "sqrt 2, rounded")
    lit("kLog10E", to_double(1 / mp.log(10)), "log10(e) = 1/ln 10, rounded")
    for name, got, want in [("K1+K2", exact(k1) + exact(k2), one_plus_sqrt2), ("ln2_a+ln2_b", exact(ln2_a) + exact(ln2_b), LN2)]:
        rel = abs(got / want - 1)
        print(f"{name}: relative error 2^{mp.nstr(mp.log(rel, 2), 4)}")
        ok &= rel < mpf(2) ** -75

    # Thresholds.
    L = mpf(1455)
    need = 2099 * LN2  # 2^-1074 * e^L / 2 >= 2^1024: even the smallest multiplier overflows beyond L
    ok &= L > need and L / LN2 < 4096
    lit("kScaledExpLimit", float(L), f"L: above 2099*ln2 = {mp.nstr(need, 8)}: beyond it every y*e^x*2^k leaves the range")
    # sinh a = a*(1 + a^2/6 + ...) rounds to a when a^2/6 < 2^-54 (half an ulp, relative, at worst).
    ok &= S * S / 6 * (1 + S * S) < mpf(2) ** -54
    lit("kSinhSmall", float(S), "S: a^2/6 < 2^-54 below 2^-26, so sinh a rounds to a")
    B = mpf(22)
    ok &= mp.exp(-2 * B) < mpf(2) ** -63 and mp.exp(B) / 2 < mpf(2) ** 1024
    lit("kHyperbolicLarge", float(B), f"B: e^-2B = 2^{mp.nstr(mp.log(mp.exp(-2 * B), 2), 4)} no longer changes e^B/2 as a double")

    print()
    print("\n".join(out))
    ok &= check_sources(derived)
    if not ok:
        print("CHECK FAILED", file=sys.stderr)
        return 1
    print("\nall checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
