#!/usr/bin/env python3
"""Writes the accuracy reference data of the complex functions to tests/data/.

Each file holds one function: random inputs in several regions, each with
its correctly rounded result, every double written as a hexadecimal float
(float.hex), exact both ways. A header line before each group names its
random seed and how its inputs were drawn, so that every group can be made
again and extended.

The oracle: exact rational arithmetic for Multiply, Divide and Norm, mpmath
at 400 bits (1500 where an argument of sin or cos may be as large as 2^1023)
for the rest; each part is rounded once, to nearest-even, to double, with
subnormal results rounded at their own quantum and overflow giving an
infinity.

Usage: python3 tools/make_reference.py [OUTPUT_DIR]   (default tests/data;
needs mpmath: Debian python3-mpmath)
"""
import math
import os
import random
import sys
from fractions import Fraction

import mpmath as mp

CASES = 256  # per function and region

MIN_EXP, MAX_EXP = -1074, 1023


# ---------------------------------------------------------------- rounding
def round_fraction(x):
    """The double nearest to the rational x (ties to even), as a Python float."""
    if x == 0:
        return 0.0
    sign = -1.0 if x < 0 else 1.0
    x = abs(x)
    e = x.numerator.bit_length() - x.denominator.bit_length()
    if Fraction(2) ** e > x:
        e -= 1
    # now 2^e <= x < 2^(e+1)
    if e > MAX_EXP:
        return sign * math.inf
    q = max(e - 52, MIN_EXP)
    scaled = x / (Fraction(2) ** q)
    r = round(scaled)  # Fraction rounds half to even
    if r * Fraction(2) ** q >= Fraction(2) ** 1024:
        return sign * math.inf
    return sign * math.ldexp(float(r), q)


def round_mpf(x):
    """The double nearest to the mpf x, rounded once from its exact value."""
    if not mp.isfinite(x):
        raise ValueError("reference is not finite: %r" % x)
    sign, man, exp, _ = x._mpf_
    if man == 0:
        return 0.0
    value = Fraction(man) * (Fraction(2) ** exp if exp >= 0 else Fraction(1, 2 ** -exp))
    return round_fraction(-value if sign else value)


def exact(d):
    return Fraction(d)


# ---------------------------------------------------------------- inputs
def magnitude(rng, lo, hi):
    """2^u with u uniform in [lo, hi], rounded to double (subnormals allowed)."""
    u = rng.uniform(lo, hi)
    m = rng.uniform(1.0, 2.0)
    return math.ldexp(m, math.floor(u)) if u >= MIN_EXP else math.ldexp(1.0, MIN_EXP)


def signed(rng, lo, hi):
    v = magnitude(rng, lo, hi)
    return -v if rng.random() < 0.5 else v


def whole_range(rng):
    """Any finite nonzero double: sign and binary exponent uniform, subnormals included."""
    e = rng.randint(MIN_EXP, MAX_EXP)
    m = rng.uniform(1.0, 2.0)
    v = math.ldexp(m, e) if e >= -1022 else math.ldexp(rng.randint(1, 2 ** 52 - 1), MIN_EXP)
    return -v if rng.random() < 0.5 else v


# ---------------------------------------------------------------- oracles
def mpc(re, im):
    return mp.mpc(mp.mpf(re), mp.mpf(im))


def log10c(z):
    return mp.log(z) / mp.log(10)


def multiply(a, b):
    ar, ai, br, bi = map(exact, (a[0], a[1], b[0], b[1]))
    return round_fraction(ar * br - ai * bi), round_fraction(ar * bi + ai * br)


def divide(a, b):
    ar, ai, br, bi = map(exact, (a[0], a[1], b[0], b[1]))
    d = br * br + bi * bi
    return round_fraction((ar * br + ai * bi) / d), round_fraction((ai * br - ar * bi) / d)


def norm(z):
    return round_fraction(exact(z[0]) ** 2 + exact(z[1]) ** 2)


def unary_mp(f):
    def apply(z):
        w = f(mpc(*z))
        return round_mpf(w.real), round_mpf(w.imag)

    return apply


def abs_mp(z):
    return round_mpf(mp.sqrt(mp.mpf(z[0]) ** 2 + mp.mpf(z[1]) ** 2))


def exp_family(name):
    def apply(z):
        x, y = mp.mpf(z[0]), mp.mpf(z[1])
        w = {
            "Exp": lambda: mp.exp(x) * mp.mpc(mp.cos(y), mp.sin(y)),
            "Cos": lambda: mp.mpc(mp.cos(x) * mp.cosh(y), -mp.sin(x) * mp.sinh(y)),
            "Cosh": lambda: mp.mpc(mp.cosh(x) * mp.cos(y), mp.sinh(x) * mp.sin(y)),
            "Sin": lambda: mp.mpc(mp.sin(x) * mp.cosh(y), mp.cos(x) * mp.sinh(y)),
            "Sinh": lambda: mp.mpc(mp.sinh(x) * mp.cos(y), mp.cosh(x) * mp.sin(y)),
        }[name]()
        return round_mpf(w.real), round_mpf(w.imag)

    return apply


# ---------------------------------------------------------------- regions
# Each region: (name, description, draw(rng) -> operand(s)).
def pair(draw_re, draw_im=None):
    draw_im = draw_im or draw_re
    return lambda rng: (draw_re(rng), draw_im(rng))


MODERATE = ("moderate", "re, im: random sign, magnitude 2^U(-10, 10)", pair(lambda r: signed(r, -10, 10)))
WHOLE = ("whole", "re, im: random sign, binary exponent uniform over -1074..1023", pair(whole_range))


def unit_circle(rng):
    # |z| = 1 + delta with delta = +-2^U(-52, -1), at a random angle.
    theta = rng.uniform(-math.pi, math.pi)
    delta = signed(rng, -52, -1)
    r = 1 + delta
    return (r * math.cos(theta), r * math.sin(theta))


UNIT = ("unit-circle", "|z| = 1 +- 2^U(-52, -1), angle U(-pi, pi)", unit_circle)
CUT = (
    "branch-cut",
    "re: -2^U(-10, 10); im: random sign, magnitude 2^U(-60, -1) times |re|",
    lambda rng: (lambda re: (re, signed(rng, -60, -1) * -re))(-magnitude(rng, -10, 10)),
)
TOP = ("top", "re, im: random sign, magnitude 2^U(1015, 1024)", pair(lambda r: signed(r, 1015, 1023.99)))
# Sqrt's (|z| + |re|)/2 leaves the range above about 2^1023.2: stay below it.
SQRT_TOP = ("top", "re, im: random sign, magnitude 2^U(1015, 1022)", pair(lambda r: signed(r, 1015, 1022)))
SQUARES_EDGE = ("edge", "re, im: random sign, magnitude 2^U(505, 515)", pair(lambda r: signed(r, 505, 515)))

# The exponential family: x the argument of e^x, cosh or sinh; y the argument of sin and cos.
def hyper_trig(name, desc, draw_x, draw_y, hyper_is_re=True):
    return (name, desc, (lambda rng: (draw_x(rng), draw_y(rng))) if hyper_is_re else
            (lambda rng: tuple(reversed((draw_x(rng), draw_y(rng))))))


def exp_regions(hyper_is_re):
    h = "re" if hyper_is_re else "im"
    t = "im" if hyper_is_re else "re"
    return [
        hyper_trig("moderate", "%s, %s: random sign, magnitude 2^U(-10, 4.5)" % (h, t),
                   lambda r: signed(r, -10, 4.5), lambda r: signed(r, -10, 4.5), hyper_is_re),
        hyper_trig("whole", "%s: random sign, magnitude 2^U(-1074, 9.45); %s: random sign, "
                   "binary exponent uniform over -1074..1023" % (h, t),
                   lambda r: signed(r, -1074, 9.45), whole_range, hyper_is_re),
        hyper_trig("overflow-edge", "%s: random sign, magnitude U(700, 711); %s: random sign, "
                   "magnitude 2^U(-10, 4.5)" % (h, t),
                   lambda r: (1 if r.random() < 0.5 else -1) * r.uniform(700, 711),
                   lambda r: signed(r, -10, 4.5), hyper_is_re),
    ]


FUNCTIONS = [
    # name, kind, oracle, regions
    ("Multiply", "binary", multiply, [
        ("moderate", "a, b parts: random sign, magnitude 2^U(-10, 10)",
         lambda r: (MODERATE[2](r), MODERATE[2](r))),
        ("whole", "a, b parts: random sign, binary exponent uniform over -1074..1023",
         lambda r: (WHOLE[2](r), WHOLE[2](r))),
        ("edge", "a, b parts: random sign, magnitude 2^U(500, 524): products near the top of the range",
         lambda r: (pair(lambda q: signed(q, 500, 524))(r), pair(lambda q: signed(q, 500, 524))(r))),
    ]),
    ("Divide", "binary", divide, [
        ("moderate", "a, b parts: random sign, magnitude 2^U(-10, 10)",
         lambda r: (MODERATE[2](r), MODERATE[2](r))),
        ("whole", "a, b parts: random sign, binary exponent uniform over -1074..1023",
         lambda r: (WHOLE[2](r), WHOLE[2](r))),
        ("edge", "a parts: random sign, magnitude 2^U(1000, 1024); b parts: random sign, magnitude 2^U(-24, 24)",
         lambda r: (pair(lambda q: signed(q, 1000, 1023.99))(r), pair(lambda q: signed(q, -24, 24))(r))),
    ]),
    ("Norm", "real", norm, [MODERATE, WHOLE, SQUARES_EDGE]),
    ("Abs", "real", abs_mp, [MODERATE, WHOLE, TOP]),
    ("Sqrt", "unary", unary_mp(mp.sqrt), [MODERATE, WHOLE, SQRT_TOP, CUT]),
    ("Log", "unary", unary_mp(mp.log), [MODERATE, WHOLE, TOP, UNIT, CUT]),
    ("Log10", "unary", unary_mp(log10c), [MODERATE, WHOLE, UNIT]),
    ("Exp", "unary", exp_family("Exp"), exp_regions(True)),
    ("Cos", "unary", exp_family("Cos"), exp_regions(False)),
    ("Cosh", "unary", exp_family("Cosh"), exp_regions(True)),
    ("Sin", "unary", exp_family("Sin"), exp_regions(False)),
    ("Sinh", "unary", exp_family("Sinh"), exp_regions(True)),
]


def hexes(values):
    return " ".join(float.hex(float(v)) for v in values)


def write(directory):
    os.makedirs(directory, exist_ok=True)
    for index, (name, kind, oracle, regions) in enumerate(FUNCTIONS):
        path = os.path.join(directory, name + ".txt")
        shape = {
            "binary": "a.re a.im b.re b.im -> re im",
            "unary": "re im -> re im",
            "real": "re im -> value",
        }[kind]
        lines = [
            "# %s: random inputs with correctly rounded results (tools/make_reference.py)." % name,
            "# Columns: %s; every value a hexadecimal float." % shape,
        ]
        for number, (region, description, draw) in enumerate(regions):
            seed = 1000 * (index + 1) + number
            rng = random.Random(seed)
            lines.append("# region %s: seed %d; %s" % (region, seed, description))
            lines.append("region " + region)
            for _ in range(CASES):
                operands = draw(rng)
                if kind == "binary":
                    a, b = operands
                    out = oracle(a, b)
                    lines.append(hexes([a[0], a[1], b[0], b[1], out[0], out[1]]))
                elif kind == "real":
                    lines.append(hexes([operands[0], operands[1], oracle(operands)]))
                else:
                    out = oracle(operands)
                    lines.append(hexes([operands[0], operands[1], out[0], out[1]]))
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        print("wrote", path)


def self_check():
    # The rounding helper against Python's own correctly rounded conversions.
    assert round_fraction(Fraction(1, 3)) == 1 / 3
    assert round_fraction(Fraction(5e-324) * 3 / 2) == 1e-323  # tie to even: 1.5 quanta -> 2
    assert round_fraction(Fraction(5e-324) / 2) == 0.0  # tie to even: 0.5 quantum -> 0
    assert round_fraction(Fraction(2) ** 1024) == math.inf
    assert round_fraction(Fraction(2) ** 1024 - Fraction(2) ** 970) == math.inf  # rounds up past max
    assert round_fraction(Fraction(2) ** 1024 - Fraction(2) ** 970 - 1) == sys.float_info.max
    mp.mp.prec = 400
    assert round_mpf(mp.sqrt(2)) == math.sqrt(2)


if __name__ == "__main__":
    self_check()
    mp.mp.prec = 1500  # enough for the argument reduction of sin and cos at 2^1023
    write(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "tests", "data"))
