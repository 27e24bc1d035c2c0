// The Calculator's members, in vtable order, one line each: kind, name,
// dispatch id, the core function it applies, help text. The interface
// description, the class's declarations and its direct late-bound route all
// expand this list, so a member is written here once. Included repeatedly (no
// guard): define the kinds you need, the others expand to nothing. Ids and
// order are fixed for good: clients compile them in.
//
//   CM_PAIR(Name, Id, Function, Help, First, Second): two doubles to a ComplexNumber
//   CM_BINARY(Name, Id, Function, Help): two operands to a ComplexNumber
//   CM_REAL(Name, Id, Function, Help): one operand to a double
//   CM_UNARY(Name, Id, Function, Help): one operand to a ComplexNumber
//   CM_GUARDED: as CM_UNARY, and a trap the caller unmasked gives E_FAIL
//   CM_ARRAY(Name, Id, Help): a script's array to an array of ComplexNumbers
//   CM_TEXT(Name, Id, Help): a text to a ComplexNumber
//   The members below take arrays too (1-D or 2-D, a JScript array), giving an
//   array of the same shape; their result is a VARIANT:
//   CM_FUNCTION(Name, Id, Function, Help): one operand to a ComplexNumber
//   CM_FUNCTION2(Name, Id, Function, Help, First, Second): two operands to a ComplexNumber
//   CM_PREDICATE(Name, Id, Function, Help): one operand to a Boolean
//   CM_COMPARISON(Name, Id, Function, Help): two operands to a Boolean
//   CM_FORMAT(Name, Id, Help): an operand, optional digits and suffix, to a text
//   CM_VARARG(Name, Id, Function, Help): any number of operands, arrays flattened, to a ComplexNumber
#ifndef CM_FUNCTION
#define CM_FUNCTION(Name, Id, Function, Help)
#endif
#ifndef CM_FUNCTION2
#define CM_FUNCTION2(Name, Id, Function, Help, First, Second)
#endif
#ifndef CM_PREDICATE
#define CM_PREDICATE(Name, Id, Function, Help)
#endif
#ifndef CM_COMPARISON
#define CM_COMPARISON(Name, Id, Function, Help)
#endif
#ifndef CM_FORMAT
#define CM_FORMAT(Name, Id, Help)
#endif
#ifndef CM_VARARG
#define CM_VARARG(Name, Id, Function, Help)
#endif
#ifndef CM_PAIR
#define CM_PAIR(Name, Id, Function, Help, First, Second)
#endif
#ifndef CM_BINARY
#define CM_BINARY(Name, Id, Function, Help)
#endif
#ifndef CM_REAL
#define CM_REAL(Name, Id, Function, Help)
#endif
#ifndef CM_UNARY
#define CM_UNARY(Name, Id, Function, Help)
#endif
#ifndef CM_GUARDED
#define CM_GUARDED(Name, Id, Function, Help)
#endif
#ifndef CM_ARRAY
#define CM_ARRAY(Name, Id, Help)
#endif
#ifndef CM_TEXT
#define CM_TEXT(Name, Id, Help)
#endif

CM_PAIR(Make, 1, Rectangular, "The complex number re + im i", re, im)
CM_BINARY(Add, 2, cm::Add, "a + b")
CM_BINARY(Subtract, 3, cm::Subtract, "a - b")
CM_BINARY(Multiply, 4, Product, "a * b")
CM_BINARY(Divide, 5, Quotient, "a / b")
CM_REAL(Abs, 6, cm::Abs, "The modulus |a|")
CM_REAL(Arg, 7, cm::Arg, "The argument of a, in (-pi, pi]")
CM_REAL(Norm, 8, cm::Norm, "The squared modulus of a")
CM_UNARY(Conj, 9, cm::Conj, "The conjugate of a")
CM_UNARY(Sqrt, 10, cm::Sqrt, "The principal square root of a")
CM_PAIR(Polar, 11, cm::Polar, "The complex number of modulus rho and argument theta", rho, theta)
CM_UNARY(Cos, 12, cm::Cos, "The cosine of a")
CM_UNARY(Cosh, 13, cm::Cosh, "The hyperbolic cosine of a")
CM_UNARY(Sin, 14, cm::Sin, "The sine of a")
CM_UNARY(Sinh, 15, cm::Sinh, "The hyperbolic sine of a")
CM_UNARY(Exp, 16, cm::Exp, "The exponential of a")
CM_GUARDED(Log, 17, cm::Log, "The principal natural logarithm of a")
CM_UNARY(Log10, 18, cm::Log10, "The principal common logarithm of a")
CM_ARRAY(ToComplexArray, 19, "A script's array of numbers, read as (Re, Im) pairs, as an array of ComplexNumber objects")
CM_TEXT(Parse, 20, "The complex number a text such as 3+4i, 3-4j or i writes")
CM_UNARY(Tan, 21, cm::Tan, "The tangent of a")
CM_UNARY(Tanh, 22, cm::Tanh, "The hyperbolic tangent of a")
CM_UNARY(Asin, 23, cm::Asin, "The principal arc sine of a")
CM_UNARY(Acos, 24, cm::Acos, "The principal arc cosine of a")
CM_UNARY(Atan, 25, cm::Atan, "The principal arc tangent of a")
CM_UNARY(Asinh, 26, cm::Asinh, "The principal inverse hyperbolic sine of a")
CM_UNARY(Acosh, 27, cm::Acosh, "The principal inverse hyperbolic cosine of a")
CM_UNARY(Atanh, 28, cm::Atanh, "The principal inverse hyperbolic tangent of a")
CM_BINARY(Pow, 29, cm::Pow, "a raised to the power b, the principal value")
CM_UNARY(Proj, 30, cm::Proj, "The projection of a onto the Riemann sphere")
CM_UNARY(Log2, 31, cm::Log2, "The principal base-2 logarithm of a")
CM_FUNCTION(Sec, 32, cm::Sec, "The secant of a, 1/cos a")
CM_FUNCTION(Csc, 33, cm::Csc, "The cosecant of a, 1/sin a")
CM_FUNCTION(Cot, 34, cm::Cot, "The cotangent of a, 1/tan a")
CM_FUNCTION(Sech, 35, cm::Sech, "The hyperbolic secant of a, 1/cosh a")
CM_FUNCTION(Csch, 36, cm::Csch, "The hyperbolic cosecant of a, 1/sinh a")
CM_FUNCTION(Coth, 37, cm::Coth, "The hyperbolic cotangent of a, 1/tanh a")
CM_FUNCTION2(LogBase, 38, cm::LogBase, "The principal logarithm of z to the base base, ln z / ln base", z, base)
CM_FUNCTION(Negate, 39, cm::Negate, "-a, every sign flipped, zeros included")
CM_FUNCTION(Reciprocal, 40, cm::Reciprocal, "1/a, each part rounded once")
CM_VARARG(Sum, 41, cm::Sum, "The sum of any number of operands and arrays, each part the exact sum rounded once; Empty elements left out")
CM_VARARG(Product, 42, cm::Product, "The product of any number of operands and arrays, from the first on: within (n - 1) 2^-53 of the exact one, relative and normwise")
CM_COMPARISON(Equals, 43, cm::Equals, "Whether a and b have equal parts (IEEE comparison: a NaN equals nothing)")
CM_PREDICATE(IsNaN, 44, cm::IsNaN, "Whether a part of a is NaN")
CM_PREDICATE(IsInfinite, 45, cm::IsInfinite, "Whether a part of a is infinite")
CM_PREDICATE(IsFinite, 46, cm::IsFinite, "Whether both parts of a are finite")
CM_FORMAT(Format, 47, "The text of z, with 1 to 17 significant digits (default: the shortest that reads back) and the suffix i or j")

#undef CM_PAIR
#undef CM_BINARY
#undef CM_REAL
#undef CM_UNARY
#undef CM_GUARDED
#undef CM_ARRAY
#undef CM_TEXT
#undef CM_FUNCTION
#undef CM_FUNCTION2
#undef CM_PREDICATE
#undef CM_COMPARISON
#undef CM_FORMAT
#undef CM_VARARG
