#!/usr/bin/env python3
"""Derives the constants of the numerical core and checks them.

Fits, by the Remez exchange algorithm at high precision,
  - p1, p2, q0, q1, q2 of e^r ~ (Q + P)/(Q - P) on |r| <= ln2/2, with w = r*r,
    P = ((w + p2)*w + p1)*r and Q = (q2*w + q1)*w + q0 (minimax relative error);
  - c0..c5 of sinh a ~ a*(1 + w*R(w)), R(w) = c0*w^5 + ... + c5, on S <= a < 1
    (minimax relative error);
rounds them to double, checks that the rounded coefficients give e^r and sinh a
to double precision over their ranges, derives the split constants and the
thresholds, prints every constant as a C++ hexadecimal literal, and checks
that math/ holds exactly these literals. Exits nonzero if a check fails.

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


# --------------------------------------------------------------------------- exp
LN2 = mp.log(2)
R_MAX = LN2 / 2 * (1 + mpf(2) ** -30)  # nearest-integer reduction, with slack for the rounding of t


def exp_error(params, r):
    """Relative error of (Q + P)/(Q - P) against e^r, as log(ratio) - r (odd in r)."""
    p1, p2, q0, q1, q2 = params
    w = r * r
    P = ((w + p2) * w + p1) * r
    Q = (q2 * w + q1) * w + q0
    return mp.log((Q + P) / (Q - P)) - r


def extrema(f, a, b, count, samples=600):
    """Points of [a, b] where |f| has its local maxima (the ends included), by a scan and refinement."""
    xs = [a + (b - a) * mpf(i) / samples for i in range(samples + 1)]
    ys = [f(x) for x in xs]
    found = []
    for i in range(samples + 1):
        left = abs(ys[i - 1]) if i > 0 else -1
        right = abs(ys[i + 1]) if i < samples else -1
        if abs(ys[i]) >= left and abs(ys[i]) >= right:
            if 0 < i < samples:
                lo, hi = xs[i - 1], xs[i + 1]
                sign = 1 if ys[i] > 0 else -1
                x = mp.findroot(lambda t: mp.diff(lambda u: sign * f(u), t), xs[i], tol=mpf(2) ** -140)
                x = min(max(x, lo), hi)
                found.append(x)
            else:
                found.append(xs[i])
    # Keep alternating signs: of neighbours with the same sign, the larger.
    alt = []
    for x in found:
        if alt and mp.sign(f(x)) == mp.sign(f(alt[-1])):
            if abs(f(x)) > abs(f(alt[-1])):
                alt[-1] = x
        else:
            alt.append(x)
    while len(alt) > count:  # drop the smaller end
        if abs(f(alt[0])) < abs(f(alt[-1])):
            alt.pop(0)
        else:
            alt.pop()
    return alt


def fit_exp():
    """Remez fit with q0 = 2*p1, so that e^r = 1 + r + O(r^2) holds exactly near 0 also after
    rounding to double (q0 is then exactly twice p1); four free coefficients, five references."""
    params = [mpf(15120), mpf(420), mpf(3360), mpf(30)]  # p1, p2, q1, q2 of the [5/5] Pade approximant
    full = lambda p: (p[0], p[1], 2 * p[0], p[2], p[3])
    a, b = R_MAX / 10**6, R_MAX  # the error is odd and vanishes at 0; the reference lies in (0, R_MAX]
    points = [b * mp.sin(mp.pi / 2 * (i + 1) / 5) for i in range(5)]
    E = mpf(0)
    for _ in range(30):
        def equations(p1, p2, q1, q2, E):
            return [exp_error(full((p1, p2, q1, q2)), x) - (-1) ** i * E for i, x in enumerate(points)]

        sol = mp.findroot(equations, params + [E], tol=mpf(2) ** -140, maxsteps=60)
        params = [sol[i] for i in range(4)]
        E = sol[4]
        f = lambda x: exp_error(full(params), x)
        new = extrema(f, a, b, 5)
        if len(new) != 5:
            raise RuntimeError("exp fit: lost the alternation")
        peak = max(abs(f(x)) for x in new)
        points = new
        if peak - abs(E) < abs(E) * mpf(10) ** -6:
            break
    return list(full(params)), abs(E)


# -------------------------------------------------------------------------- sinh
S = mpf(2) ** -26


def sinh_error(c, w):
    """Relative error of a*(1 + w*R(w)) against sinh a, a = sqrt(w)."""
    a = mp.sqrt(w)
    R = mpf(0)
    for ci in c:
        R = R * w + ci
    return a * (1 + w * R) / mp.sinh(a) - 1


def fit_sinh():
    lo, hi = S * S, mpf(1)
    n = 7  # six coefficients and the level E
    # The error vanishes at w = 0 whatever the coefficients: the reference lies in (0, 1].
    points = [hi * (1 - mp.cos(mp.pi * (i + 1) / n)) / 2 for i in range(n)]
    c = None
    for _ in range(30):
        # a*(1 + w*R(w))/sinh a - 1 = (-1)^i E, linear in c and E.
        A = mp.matrix(n, n)
        rhs = mp.matrix(n, 1)
        for i, w in enumerate(points):
            a = mp.sqrt(w)
            s = a / mp.sinh(a)
            for j in range(6):
                A[i, j] = s * w * w ** (5 - j)
            A[i, 6] = -((-1) ** i)
            rhs[i] = 1 - s
        sol = mp.lu_solve(A, rhs)
        c = [sol[j] for j in range(6)]
        E = sol[6]
        f = lambda w: sinh_error(c, w)
        new = extrema(f, lo, hi, n)
        if len(new) != n:
            raise RuntimeError("sinh fit: lost the alternation")
        peak = max(abs(f(x)) for x in new)
        points = new
        if peak - abs(E) < abs(E) * mpf(10) ** -6:
            break
    return c, abs(E)


# ------------------------------------------------------------------------- checks
def check_sources(derived):
    """The literals in math/ must be the derived values (the offsets are written as 0x1p-1)."""
    import pathlib
    import re

    root = pathlib.Path(__file__).resolve().parent.parent / "math"
    text = "\n".join(p.read_text() for p in sorted(root.glob("*.[ch]*")))
    found = {m.group(1): float.fromhex(m.group(2))
             for m in re.finditer(r"\b(k\w+)\s*=\s*(-?0x[0-9a-fA-F.]+p[+-]?\d+)", text)}
    array = re.search(r"kSinhCoefficients\[6\]\s*=\s*\{([^}]*)\}", text)
    if array:
        for i, lit in enumerate(re.findall(r"-?0x[0-9a-fA-F.]+p[+-]?\d+", array.group(1))):
            found[f"kSinhC{i}"] = float.fromhex(lit)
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

    # Rational approximation of e^r.
    params, E = fit_exp()
    pd = [to_double(x) for x in params]
    pd[2] = 2 * pd[0]  # q0 = 2*p1 exactly
    err = max_over(lambda r: exp_error([exact(x) for x in pd], r), -R_MAX, R_MAX, 2000)
    print(f"e^r: minimax relative error {mp.nstr(E, 5)} = 2^{mp.nstr(mp.log(E, 2), 4)}; "
          f"with double coefficients {mp.nstr(err, 5)} = 2^{mp.nstr(mp.log(err, 2), 4)}")
    ok &= err < u / 64
    for name, value in zip(["kP1", "kP2", "kQ0", "kQ1", "kQ2"], pd):
        lit(name, value, "Remez fit of (Q + P)/(Q - P) to e^r on |r| <= ln2/2")

    # Polynomial of sinh.
    c, E = fit_sinh()
    cd = [to_double(x) for x in c]
    err = max_over(lambda w: sinh_error([exact(x) for x in cd], w), S * S, mpf(1), 2000)
    print(f"sinh: minimax relative error {mp.nstr(E, 5)} = 2^{mp.nstr(mp.log(E, 2), 4)}; "
          f"with double coefficients {mp.nstr(err, 5)} = 2^{mp.nstr(mp.log(err, 2), 4)}")
    ok &= err < u
    for i, value in enumerate(cd):
        lit(f"kSinhC{i}", value, f"Remez fit of sinh a = a*(1 + w*R(w)), coefficient of w^{5 - i}")

    # Simulated evaluation in double arithmetic (the weakest working format): the
    # approximations must still give e^r and sinh a to about one rounding.
    worst_exp = 0.0
    for i in range(2001):
        r = float(-R_MAX + 2 * R_MAX * i / 2000)
        w = r * r
        Q = (pd[4] * w + pd[3]) * w + pd[2]
        P = ((w + pd[1]) * w + pd[0]) * r
        v = (Q + P) / (Q - P)
        worst_exp = max(worst_exp, float(abs(exact(v) / mp.exp(exact(r)) - 1) / (2 * u)))
    worst_sinh = 0.0
    for i in range(2001):
        a = float(S + (1 - S) * mpf(i) / 2000)
        w = a * a
        R = cd[0]
        for ci in cd[1:]:
            R = R * w + ci
        v = (R * w + 1) * a
        worst_sinh = max(worst_sinh, float(abs(exact(v) / mp.sinh(exact(a)) - 1) / (2 * u)))
    print(f"evaluated in plain double arithmetic: e^r within {worst_exp:.3f} ulp, sinh within {worst_sinh:.3f} ulp")
    ok &= worst_exp < 2 and worst_sinh < 2

    # Splits and plain constants.
    n_max = 2200  # |n| <= L*log2(e) + 1/2 < 2100 < 2^12
    ln2_high = to_double(round_to_bits(LN2, 32))
    ln2_low = to_double(LN2 - exact(ln2_high))
    assert all(float(n) * ln2_high == float(exact(n) * exact(ln2_high)) for n in range(-n_max, n_max))
    lit("kLn2High", ln2_high, "ln 2 rounded to 32 bits (29 significant): n*kLn2High is exact for |n| < 2^24")
    lit("kLn2Low", ln2_low, "ln 2 - kLn2High, rounded")
    lit("kLog2E", to_double(1 / LN2), "1/ln 2, rounded")
    lit("kOffsetPositive", 0.5, "t + 1/2 truncated is the nearest integer for t >= 0 (halves away from zero)")
    lit("kOffsetNegative", -0.5, "t - 1/2 truncated is the nearest integer for t < 0")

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
    for name, got, want in [("K1+K2", exact(k1) + exact(k2), one_plus_sqrt2), ("ln2_a+ln2_b", exact(ln2_a) + exact(ln2_b), LN2),
                            ("ln2_high+ln2_low", exact(ln2_high) + exact(ln2_low), LN2)]:
        rel = abs(got / want - 1)
        print(f"{name}: relative error 2^{mp.nstr(mp.log(rel, 2), 4)}")
        ok &= rel < mpf(2) ** -75

    # Thresholds.
    L = mpf(1455)
    need = 2099 * LN2  # 2^-1074 * e^L / 2 >= 2^1024: even the smallest multiplier overflows beyond L
    ok &= L > need and L / LN2 < 4096
    lit("kScaledExpLimit", float(L), f"L: above 2099*ln2 = {mp.nstr(need, 8)}: beyond it every y*e^x*2^k leaves the range")
    eps = mpf(2) ** -54
    ok &= mp.exp(eps) < 1 + mpf(2) ** -53 and mp.exp(-eps) > 1 - mpf(2) ** -54
    lit("kEpsilon", float(eps), "e^r rounds to 1 for |r| < 2^-54 (half an ulp below 1)")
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
