// The text form of a complex value: the spreadsheet engineering functions'
// form ("3+4i", "3-4i", "i", "-i", "-2.5e-7+1e+300i", "4", "2.5i"), each part
// in the shortest decimal digits that read back to the same double, '.' as
// the decimal point whatever the locale. Plain standard C++, no platform header.
//
// Writing. A part is laid out as ECMAScript's Number to-string does (what
// JScript prints too): plain digits from 1e-6 up to below 1e21 ("0.000001",
// "123456789012345680000"), otherwise one digit, an optional fraction and a
// signed exponent without leading zeros ("1e-7", "1.5e+300").
// - The imaginary part is left out when it is +0 ("4"); the real part is
//   left out when it is +0 and the imaginary part is written ("4i", "0" for
//   +0 itself). An imaginary coefficient of magnitude 1 is left out ("3-i").
// - Zeros keep their sign: "-0" (real -0), "0-0i" (+0, -0), "-0-0i".
// - Infinities are "inf" and "-inf", so "inf-infi" is (+inf, -inf).
// - Every NaN is written "nan", its sign and payload dropped ("3+nani").
//
// Reading accepts that form and also: 'j', 'I' or 'J' in place of the 'i';
// a '+' in front; spaces and tabs around the text and around the sign
// between the parts ("3 + 4i"); "+i"/"-i"; an explicit coefficient 1 ("1i");
// any decimal spelling of a part ("4.", ".5", "2E3", "0.25e-2"); "inf" and
// "nan" in any letter case; the whole in parentheses ("(3+4j)", Python's
// form), spaces allowed inside; and C++ streams' "(re,im)", such as
// "(3,4)" or "(-0, inf)". Parse(Format(z)) gives back both parts bit for bit, signed
// zeros and infinities included; every "nan" (with either sign) reads as the
// positive default quiet NaN. Refused: anything else, including a part whose
// value lies outside double's range (beyond the largest finite double, or
// nonzero but rounding to zero, such as "1e-400"), and a space between a
// number and its unit ("3 + 4 i"). A refusal can say where the text went
// wrong and what was expected there, such as, for "3+4": a number followed
// by i or j was expected after "+"; for "1e400": 1e400 is beyond the range
// of a double.
//
// Both run in IEEE double whatever the caller's floating-point environment
// (x87 precision control, rounding, unmasked traps), and leave it as it was.
#pragma once

#include <cstddef>
#include <string_view>

#include "Complex.h"

namespace cm {

// Longest text FormatComplex writes, without a terminator.
inline constexpr std::size_t kMaxComplexText = 64;

// Writes the text of z into buffer (kMaxComplexText characters are always
// enough) and returns the number of characters written; no terminator.
// digits: each part rounded to that many significant digits (1 to 17),
// trailing zeros dropped, in the same layout; 0 (or anything outside 1..17)
// for the shortest digits that read back exactly. unit: the letter of the
// imaginary part ('i' or 'j').
std::size_t FormatComplex(Complex z, char* buffer, int digits = 0, char unit = 'i') noexcept;

// Why a text was refused: one sentence without the text itself, cut at the
// capacity, such as: a number followed by i or j was expected after "+".
struct TextRefusal {
    char reason[160];
    std::size_t length;
};

// Reads the text form (also a 'j' suffix, spaces around the sign, "+i"/"-i",
// and the spellings FormatComplex writes for -0, infinities and NaN). Returns
// false for malformed text and leaves z as it was.
bool ParseComplex(std::string_view text, Complex& z) noexcept;
// The same, and on a refusal the reason written into *refusal (if not null).
bool ParseComplex(std::string_view text, Complex& z, TextRefusal* refusal) noexcept;

}  // namespace cm
