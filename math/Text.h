// The text form of a complex value: the spreadsheet engineering functions'
// form ("3+4i", "3-4i", "i", "-2.5e-7+1e+300i", "4"), each part in the
// shortest decimal digits that read back to the same double, '.' as the
// decimal point whatever the locale. Plain standard C++, no platform header.
#pragma once

#include <cstddef>
#include <string_view>

#include "Complex.h"

namespace cm {

// Longest text FormatComplex writes, without a terminator.
inline constexpr std::size_t kMaxComplexText = 64;

// Writes the text of z into buffer (kMaxComplexText characters are always
// enough) and returns the number of characters written; no terminator.
std::size_t FormatComplex(Complex z, char* buffer) noexcept;

// Reads the text form (also a 'j' suffix, spaces around the sign, "+i"/"-i",
// and the spellings FormatComplex writes for -0, infinities and NaN). Returns
// false for malformed text and leaves z as it was.
bool ParseComplex(std::string_view text, Complex& z) noexcept;

}  // namespace cm
