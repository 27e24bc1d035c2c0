// The standard math library the core calls.
//
// On Windows these are the C runtime DLL's own entries: the static
// replacements that mingw-w64 links by default are x87-based and lose
// thousands of ULP for large arguments (their sin(1e22) is 0.4626, the true
// value -0.8522).
#pragma once

#include <cmath>

#if defined(_WIN32)
#include <_mingw.h>
extern "C" {
extern double (*__MINGW_IMP_SYMBOL(sin))(double);
extern double (*__MINGW_IMP_SYMBOL(cos))(double);
extern double (*__MINGW_IMP_SYMBOL(atan2))(double, double);
extern double (*__MINGW_IMP_SYMBOL(log))(double);
extern double (*__MINGW_IMP_SYMBOL(sqrt))(double);
}
#endif

namespace cm::libm {

#if defined(_WIN32)
inline double Sin(double x) { return __MINGW_IMP_SYMBOL(sin)(x); }
inline double Cos(double x) { return __MINGW_IMP_SYMBOL(cos)(x); }
inline double Atan2(double y, double x) { return __MINGW_IMP_SYMBOL(atan2)(y, x); }
inline double Log(double x) { return __MINGW_IMP_SYMBOL(log)(x); }
#else
inline double Sin(double x) { return std::sin(x); }
inline double Cos(double x) { return std::cos(x); }
inline double Atan2(double y, double x) { return std::atan2(y, x); }
inline double Log(double x) { return std::log(x); }
#endif

// sqrt is correctly rounded everywhere; the compiler's inline instruction is exact.
inline double Sqrt(double x) { return __builtin_sqrt(x); }
// x * 2^n, overflowing to infinity.
inline double Ldexp(double x, int n) { return std::ldexp(x, n); }

}  // namespace cm::libm
