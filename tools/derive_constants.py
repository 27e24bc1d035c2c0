#!/usr/bin/env python3
"""Derives the constants and tables of the numerical core, and checks them.

The one script for every constant of math/:
  - the double-double tables of math/DoubleDoubleTables.cpp (2^(i/64),
    ln(j/64), atan(j/32), the Taylor coefficients of atan at j/64, the
    reciprocals 1/c of ln|z|'s cells and -ln of them, sin and cos of j/64, the bits of 2/pi), each entry the value
    rounded to double and the rest rounded;
  - the split constants of the kernels (ln2/64 in three parts, ln 2 with a
    41-bit head and as a pair, pi/2 in three parts and as a pair, 1/ln 2,
    log10(e), 1/3 and 1/5 as pairs) with the exactness each split promises;
  - the Taylor coefficients of sinh a = a*(1 + w*R(w)) below 1/16 and the
    thresholds of the scaling kernels, with their truncation errors;
and checks that math/ holds exactly these literals (and the tables file
exactly what it prints). Exits nonzero if a check fails.

Usage: python3 tools/derive_constants.py                 (derive and check)
       python3 tools/derive_constants.py --tables > math/DoubleDoubleTables.cpp
(needs mpmath: Debian python3-mpmath)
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


# ------------------------------------------------------------------- sinh
LN2 = mp.log(2)
S = mpf(2) ** -26
SINH_LIMIT = mpf(1) / 16


def dd(v):
    """v as a pair: the value rounded to double and the rest rounded."""
    hi = to_double(v)
    return hi, to_double(v - exact(hi))


# ------------------------------------------------------------------- ln|z| fast
# |z|^2 = 2^k z with the bits of z from LOG_OFFSET on, z in [0.686, 1.371);
# the 128 cells of 2^45 bit patterns each, i = the top 7 bits of the
# pattern's offset, cell 80 centred on 1 (there 1/c = 1 and ln c = 0).
LOG_OFFSET = 0x3FE5F00000000000
LOG_CELLS = 128


def log_cells():
    """(1/c rounded, z_lo, z_hi) of each cell, c its middle (1 for the cell of 1)."""
    import struct

    def from_bits(b):
        return struct.unpack("<d", struct.pack("<Q", b))[0]

    cells = []
    for i in range(LOG_CELLS):
        lo = mpf(from_bits(LOG_OFFSET + (i << 45)))
        hi = mpf(from_bits(LOG_OFFSET + ((i + 1) << 45)))
        inv = 1.0 if lo <= 1 < hi else to_double(2 / (lo + hi))
        cells.append((inv, lo, hi))
    return cells


def log_cells_check():
    """|z/c - 1| <= 2^-8 in every cell, and |ln c| above the cell's largest
    |r - r^2/2| (so that the head sums are FastTwoSum's)."""
    ok = True
    worst = mpf(0)
    for i, (inv, lo, hi) in enumerate(log_cells()):
        r = max(abs(lo * exact(inv) - 1), abs(hi * exact(inv) - 1))
        worst = max(worst, r)
        if inv != 1.0:
            ok &= abs(mp.log(exact(inv))) > r * (1 + mpf(2) ** -8)
        else:
            ok &= i == 80
    print(f"ln|z| cells: |r| <= 2^{mp.nstr(mp.log(worst, 2), 5)}")
    return ok and worst <= mpf(2) ** -8 * (1 + mpf(2) ** -40)


# ------------------------------------------------------------------- atan fast
# atan(c + d) = atan c + a1 d + ... + a9 d^9 for c = j/64, j = 0..64, |d| <= 1/128:
# the Taylor coefficients at c, atan c, a1 and a2 as pairs, the rest rounded.
ATAN_CELLS = 65
ATAN_ROW = 13


def atan_rows():
    rows = []
    for j in range(ATAN_CELLS):
        c = mpf(j) / 64
        coefficients = mp.taylor(mp.atan, c, 9)
        row = []
        for k in range(3):
            row += list(dd(coefficients[k]))
        row += [to_double(coefficients[k]) for k in range(3, 10)]
        rows.append(row)
    return rows


def atan_rows_check():
    """The truncation after d^9 (the sum of the next terms' bounds 1/k |d|^k,
    as |a_k| <= 1/k) below 2^-73 absolute, and below 2^-73 |d| for c = 0."""
    d = mpf(2) ** -7 * (1 + mpf(2) ** -45)
    tail = sum(d ** k / k for k in range(10, 40))
    odd = sum(d ** k / k for k in range(11, 40, 2)) / d
    worst = mpf(0)
    for j in range(ATAN_CELLS):
        c = mpf(j) / 64
        a10 = abs(mp.taylor(mp.atan, c, 10)[10])
        worst = max(worst, a10 * 10)
    print(f"atan cells: truncation 2^{mp.nstr(mp.log(tail, 2), 4)}, 2^{mp.nstr(mp.log(odd, 2), 4)} |d| at c = 0")
    return tail < mpf(2) ** -73 and odd < mpf(2) ** -73 and worst <= 1


# ------------------------------------------------------------------- tables
def tables_text():
    """The text of math/DoubleDoubleTables.cpp."""
    out = []

    def table(name, values, first):
        out.append(f"const Pair {name}[{len(values)}] = {{")
        for i, v in enumerate(values):
            hi, lo = dd(v)
            out.append(f"    {{{hexlit(hi) if hi else '0.0'}, {hexlit(lo) if lo else '0.0'}}},  // {first + i}")
        out.append("};")
        out.append("")

    out += ["// Generated by tools/derive_constants.py --tables (mpmath, 160 bits): each entry is",
            "// the value rounded to double and the rest rounded to double.",
            '#include "Variants.h"',
            "// After Variants.h, which renames their inline helpers in the fused build.",
            '#include "DoubleDouble.h"', "", "namespace cm::dd::tables {", "", "using exact::Pair;", ""]
    table("kExp2", [mpf(2) ** (mpf(i) / 64) for i in range(64)], 0)
    table("kLogC", [mp.log(mpf(j) / 64) for j in range(48, 97)], 48)
    table("kAtanC", [mp.atan(mpf(j) / 32) for j in range(33)], 0)
    out.append(f"const double kAtanCells[{ATAN_CELLS}][{ATAN_ROW}] = {{")
    for j, row in enumerate(atan_rows()):
        out.append("    {" + ", ".join(hexlit(x) if x else "0.0" for x in row) + f"}},  // {j}")
    out.append("};")
    out.append("")
    cells = log_cells()
    out.append(f"const double kLogInvC[{LOG_CELLS}] = {{")
    for i in range(0, LOG_CELLS, 4):
        out.append("    " + ", ".join(hexlit(c[0]) for c in cells[i:i + 4]) + ",")
    out.append("};")
    out.append("")
    table("kLogCells", [-mp.log(exact(c[0])) for c in cells], 0)
    table("kSinC", [mp.sin(mpf(j) / 64) for j in range(52)], 0)
    table("kCosC", [mp.cos(mpf(j) / 64) for j in range(52)], 0)
    # The exponential family's fast route: 2^(i/128), and cos and sin of
    # j pi/128 over the whole turn, four doubles each (cos, sin, their rests).
    table("kExp2Fine", [mpf(2) ** (mpf(i) / 128) for i in range(128)], 0)
    out.append("alignas(16) const double kSinCosFine[1024] = {")
    for j in range(256):
        c = mpf(0) if j % 128 == 64 else mp.cos(mp.pi * j / 128)  # the zeros exact
        s_ = mpf(0) if j % 128 == 0 else mp.sin(mp.pi * j / 128)
        (ch, cl), (sh, sl) = dd(c), dd(s_)
        out.append("    " + ", ".join(hexlit(v) if v else "0.0" for v in (ch, sh, cl, sl)) + f",  // {j}")
    out.append("};")
    out.append("")
    words = 38
    with mp.workprec(1400):
        bits = int(mp.floor(2 / mp.pi * mpf(2) ** (32 * words)))
    out.append(f"const uint32_t kTwoOverPiBits[{words + 2}] = {{")
    ws = ["0x00000000", "0x00000000"] + [f"0x{(bits >> (32 * (words - 1 - i))) & 0xFFFFFFFF:08X}" for i in range(words)]
    for i in range(0, len(ws), 8):
        out.append("    " + ", ".join(ws[i:i + 8]) + ",")
    out += ["};", "", "}  // namespace cm::dd::tables"]
    return "\n".join(out) + "\n"


def sinh_error(c, w):
    """Relative error of a + a^3 (1/6 + w R(w)) against sinh a, a = sqrt(w)."""
    a = mp.sqrt(w)
    R = mpf(0)
    for ci in c:
        R = R * w + exact(ci)
    return (a + a ** 3 * (mpf(1) / 6 + w * R)) / mp.sinh(a) - 1


# ------------------------------------------------------------------------- checks
def check_sources(derived):
    """The literals in math/ must be the derived values; a name may occur in several files."""
    import pathlib
    import re

    root = pathlib.Path(__file__).resolve().parent.parent / "math"
    text = "\n".join(p.read_text() for p in sorted(root.glob("*.[ch]*")))
    lit = r"-?0x[0-9a-fA-F.]+p[+-]?\d+"
    found = {}
    for m in re.finditer(rf"\b(k\w+)\s*=\s*({lit})", text):
        found.setdefault(m.group(1), []).append(float.fromhex(m.group(2)))
    for m in re.finditer(rf"\b(k\w+)\{{({lit}),\s*({lit})\}}", text):
        found.setdefault(m.group(1), []).append((float.fromhex(m.group(2)), float.fromhex(m.group(3))))
    array = re.search(r"kSinhCoefficients\[6\]\s*=\s*\{([^}]*)\}", text)
    if array:
        for i, x in enumerate(re.findall(lit, array.group(1))):
            found[f"kSinhC{i}"] = [float.fromhex(x)]
    good = True
    for name, value in derived.items():
        if name not in found:
            print(f"math/: {name} not found", file=sys.stderr)
            good = False
        elif any(v != value for v in found[name]):
            print(f"math/: {name} is {found[name]}, derived {value}", file=sys.stderr)
            good = False
    tables = (root / "DoubleDoubleTables.cpp").read_text()
    if tables != tables_text():
        print("math/DoubleDoubleTables.cpp differs from what --tables prints", file=sys.stderr)
        good = False
    if good:
        print("math/ holds every derived literal, and the tables file is the derived one")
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

    def pair(name, value, why):
        hi, lo = dd(value)
        out.append(f"constexpr Pair {name}{{{hexlit(hi)}, {hexlit(lo)}}};  // {why}")
        derived[name] = (hi, lo)
        ok_pair = abs((exact(hi) + exact(lo)) / value - 1) < mpf(2) ** -104
        return ok_pair

    # The exponential's reduction: x = (64k + i) ln2/64 + r, ln2/64 in three
    # parts, k*kL1 exact for |k| < 2^18.
    l1 = to_double(round_to_bits(LN2 / 64, 35))
    l2 = to_double(LN2 / 64 - exact(l1))
    l3 = to_double(LN2 / 64 - exact(l1) - exact(l2))
    ok &= all(float(k) * l1 == float(exact(k) * exact(l1)) for k in range(2 ** 18 - 2000, 2 ** 18))
    lit("kInvLn2x64", to_double(64 / LN2), "64/ln 2, rounded")
    lit("kL1", l1, "ln2/64 to 35 bits")
    lit("kL2", l2, "the rest")
    lit("kL3", l3, "the rest of the rest: the three carry ln2/64 to 2^-150")
    lit("kRoundingShift", 1.5 * 2.0 ** 52, "(t + 1.5*2^52) - 1.5*2^52 rounds t to an integer")
    # ln 2 with a 41-bit head (k*kLn2Head exact for |k| < 2^12) and as a pair.
    head = to_double(round_to_bits(LN2, 41))
    ok &= all(float(k) * head == float(exact(k) * exact(head)) for k in range(4000, 4096))
    lit("kLn2Head", head, "ln 2 to 41 bits")
    lit("kLn2Tail", to_double(LN2 - exact(head)), "ln 2 - kLn2Head, rounded")
    ok &= pair("kLn2", LN2, "ln 2")
    ok &= pair("kInvLn2", 1 / LN2, "1/ln 2")
    ok &= pair("kPi", +mp.pi, "pi")
    ok &= pair("kPiOver2", mp.pi / 2, "pi/2")
    ok &= pair("kOneThird", mpf(1) / 3, "1/3")
    ok &= pair("kOneFifth", mpf(1) / 5, "1/5")
    # sin and cos: pi/2 in three parts, n*kP1 exact for |n| < 2^20.
    p1 = to_double(round_to_bits(mp.pi / 2, 31))
    p2 = to_double(mp.pi / 2 - exact(p1))
    p3 = to_double(mp.pi / 2 - exact(p1) - exact(p2))
    ok &= all(float(n) * p1 == float(exact(n) * exact(p1)) for n in range(2 ** 20 - 2000, 2 ** 20))
    lit("kTwoOverPi", to_double(2 / mp.pi), "2/pi, rounded")
    lit("kP1", p1, "pi/2 to 31 bits")
    lit("kP2", p2, "the rest")
    lit("kP3", p3, "the rest of the rest")
    lit("kSinCosLimit", 2.0 ** 20, "from here on Payne and Hanek")
    # The exponential family's fast route: x = k ln2/128 + r with ln2/128 in
    # three parts, k*kFineL1 exact for |k| < 2^15 (|x| <= 176); y = k pi/128 + r
    # with pi/128 in three parts, k*kFineP1 exact for |k| < 2^16 (|y| <= 1024).
    fl1 = to_double(round_to_bits(LN2 / 128, 38))
    fl2 = to_double(LN2 / 128 - exact(fl1))
    ok &= all(float(k) * fl1 == float(exact(k) * exact(fl1)) for k in range(2 ** 15 - 2000, 2 ** 15))
    ok &= 176 * 128 / LN2 + 1 < 2 ** 15 and abs(LN2 / 128 - exact(fl1) - exact(fl2)) < mpf(2) ** -99
    lit("kFineInvLn2", to_double(128 / LN2), "128/ln 2, rounded")
    lit("kFineL1", fl1, "ln2/128 to 38 bits")
    lit("kFineL2", fl2, "the rest, within 2^-99")
    fp1 = to_double(round_to_bits(mp.pi / 128, 37))
    fp2 = to_double(mp.pi / 128 - exact(fp1))
    fp3 = to_double(mp.pi / 128 - exact(fp1) - exact(fp2))
    ok &= all(float(k) * fp1 == float(exact(k) * exact(fp1)) for k in range(2 ** 16 - 2000, 2 ** 16))
    ok &= 1024 * 128 / mp.pi + 1 < 2 ** 16
    # With FMA, x - k*(ln2/128 rounded) is exact (|k| < 2^15): ln2/128 rounded and the rest.
    gl1 = to_double(LN2 / 128)
    lit("kFineL1Fused", gl1, "ln2/128, rounded")
    lit("kFineL2Fused", to_double(LN2 / 128 - exact(gl1)), "the rest")
    ok &= abs(LN2 / 128 - exact(gl1) - exact(to_double(LN2 / 128 - exact(gl1)))) < mpf(2) ** -110
    lit("kFineInvPi", to_double(128 / mp.pi), "128/pi, rounded")
    # With FMA, y - k*(pi/128 rounded) is exact (|k| < 2^16): pi/128 rounded and two rests.
    gp1 = to_double(mp.pi / 128)
    gp2 = to_double(mp.pi / 128 - exact(gp1))
    lit("kFineP1Fused", gp1, "pi/128, rounded")
    lit("kFineP2Fused", gp2, "the rest")
    lit("kFineP3Fused", to_double(mp.pi / 128 - exact(gp1) - exact(gp2)), "the rest of the rest")
    lit("kFineP1", fp1, "pi/128 to 37 bits")
    lit("kFineP2", fp2, "the rest")
    lit("kFineP3", fp3, "the rest of the rest")
    # log10(e) as a pair of doubles written apart, and sqrt 2.
    e_hi, e_lo = dd(1 / mp.log(10))
    lit("kLog10EHigh", e_hi, "log10(e), rounded")
    lit("kLog10ELow", e_lo, "log10(e) - kLog10EHigh, rounded")
    lit("kSqrt2", to_double(mp.sqrt(2)), "sqrt 2, rounded")
    lit("kThreePiOver4", to_double(3 * mp.pi / 4), "3pi/4, rounded")

    # ln|z|'s fast cells.
    ok &= log_cells_check()
    # atan's fast cells.
    ok &= atan_rows_check()

    # sinh a below 1/16: a + a^3 (1/6 + w R(w)), R's Taylor coefficients 1/15!, ..., 1/5!.
    ks = (15, 13, 11, 9, 7, 5)
    cd = [to_double(1 / mp.factorial(k)) for k in ks]
    err = max_over(lambda w: sinh_error(cd, w), S * S, SINH_LIMIT ** 2, 400)
    print(f"sinh, a + a^3 (1/6 + w R(w)) below 1/16: relative error 2^{mp.nstr(mp.log(err, 2), 4)}")
    ok &= err < mpf(2) ** -78
    for i, value in enumerate(cd):
        lit(f"kSinhC{i}", value, f"1/{ks[i]}! rounded, coefficient of w^{5 - i} in R")
    ok &= pair("kOneSixth", mpf(1) / 6, "1/6")
    # Exp's short way: |x| <= 176 keeps n within -256..255 (|n| <= |x|/ln2 + 1/2).
    ok &= 176 / LN2 + mpf(1) / 2 < 255
    lit("kExpShortWay", 176.0, "below it 2^n stays within 2^+-256")
    lit("kSinhPolynomialLimit", float(SINH_LIMIT), "below it the polynomial; from it e^a - e^-a cancels by at most 8.5")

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

    # The tangents' fast route: e^u - 1 below 1/16 as u + u^2/2 + u^3/6 + u^4 P(u),
    # P's coefficients 1/4! .. 1/12! rounded, u^3/6 with 1/6 as a pair.
    lit("kExpM1Series", 2.0 ** -4, "below it e^u - 1 from its series")
    series = [to_double(1 / mp.factorial(k)) for k in range(4, 13)]

    def expm1_series_error(u):
        p = mpf(0)
        for ci in reversed(series):
            p = p * u + exact(ci)
        return (u + u * u / 2 + u ** 3 / 6 + u ** 4 * p) / mp.expm1(u) - 1

    err = max_over(expm1_series_error, mpf(2) ** -30, mpf(1) / 16, 400)
    print(f"e^u - 1 from its series below 1/16: relative error 2^{mp.nstr(mp.log(err, 2), 4)}")
    ok &= err < mpf(2) ** -70.5

    print()
    print("\n".join(out))
    ok &= check_sources(derived)
    if not ok:
        print("CHECK FAILED", file=sys.stderr)
        return 1
    print("\nall checks passed")
    return 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--tables"]:
        sys.stdout.write(tables_text())
        sys.exit(0)
    sys.exit(main())
