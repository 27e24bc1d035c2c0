// Both classes through the DLL give the native build's bits: every method on
// the shared arguments (tests/native/IdentityInputs.h), its results digested
// as natively and compared with tests/data/identity.txt, under the 24-, 53-
// and 64-bit x87 precision controls. The Calculator's members are checked
// as well as IComplexMath's, the ones both have included. CM_IDENTITY_DUMP=NAME
// prints that function's arguments and results under the 64-bit control.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "CalculatorTest.h"
#include "IdentityInputs.h"

namespace {

using identity::Parts;

// Maps each function's name to its whole line of the digest file. A file that cannot be opened
// gives an empty map rather than an error, so the test must refuse an empty one before it compares
// anything.
std::map<std::string, std::string> ReadFile() {
    std::string path = CM_IDENTITY_FILE;
    if (!path.empty() && path[0] == '/') path = "Z:" + path;  // Wine's drive for the Unix root
    std::map<std::string, std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        // The key is the text before the first space, but the value keeps the name too, because
        // identity::Line's result is compared with the entire line. If a name occurs twice, the
        // later line wins.
        lines[line.substr(0, line.find(' '))] = line;
    }
    return lines;
}

// Takes the map key and the member pointer from one token, so a name cannot end up beside another
// method. It is defined again for ICalculator further down, hence the #undef after each use.
#define CM_NAMED(m) \
    { #m, &IComplexMath::m }
using UnaryMethod = HRESULT (STDMETHODCALLTYPE IComplexMath::*)(::Complex*, ::Complex*);
using BinaryMethod = HRESULT (STDMETHODCALLTYPE IComplexMath::*)(::Complex*, ::Complex*, ::Complex*);
using RealMethod = HRESULT (STDMETHODCALLTYPE IComplexMath::*)(::Complex*, double*);
using DoublesMethod = HRESULT (STDMETHODCALLTYPE IComplexMath::*)(double, double, ::Complex*);

// IComplexMath's method of the given name applied to x; false if it has none.
bool ThroughComplexMath(IComplexMath* m, const identity::Function& f, const identity::Arguments& x, Parts& out) {
    // There is one table per signature, since a map holds a single member-pointer type. No name
    // stands in two tables, so the order of the lookups below does not matter.
    static const std::map<std::string, UnaryMethod> unary = {CM_NAMED(Conj),  CM_NAMED(Sqrt), CM_NAMED(Log),
                                                             CM_NAMED(Log10), CM_NAMED(Exp),  CM_NAMED(Cos),
                                                             CM_NAMED(Cosh),  CM_NAMED(Sin),  CM_NAMED(Sinh)};
    static const std::map<std::string, BinaryMethod> binary = {CM_NAMED(Add), CM_NAMED(Subtract), CM_NAMED(Multiply),
                                                               CM_NAMED(Divide)};
    static const std::map<std::string, RealMethod> real = {CM_NAMED(Norm), CM_NAMED(Abs), CM_NAMED(Arg)};
    static const std::map<std::string, DoublesMethod> doubles = {CM_NAMED(Make), CM_NAMED(Polar)};
    ::Complex a{x.A.Re, x.A.Im}, b{x.B.Re, x.B.Im}, r{0, 0};
    double v = 0;
    HRESULT hr;
    if (auto u = unary.find(f.Name); u != unary.end()) {
        hr = (m->*u->second)(&a, &r);
    } else if (auto bi = binary.find(f.Name); bi != binary.end()) {
        hr = (m->*bi->second)(&a, &b, &r);
    } else if (auto re = real.find(f.Name); re != real.end()) {
        hr = (m->*re->second)(&a, &v);
        // A real result becomes a complex one with +0 as its imaginary part. CalculatorCalls::Call
        // does the same, so both classes feed the digest alike.
        r = {v, 0.0};
    } else if (auto d = doubles.find(f.Name); d != doubles.end()) {
        // Make and Polar take the two parts of the first argument as their two doubles; x.B goes
        // unused.
        hr = (m->*d->second)(a.Re, a.Im, &r);
    } else {
        // Leaves out untouched. The test takes false as "nothing to compare here", as for Tan,
        // which only the Calculator's table has.
        return false;
    }
    EXPECT_EQ(hr, S_OK) << f.Name;
    out = {r.Re, r.Im};
    return true;
}
#undef CM_NAMED

#define CM_NAMED(m) \
    { #m, &ICalculator::m }
using CalcUnary = HRESULT (STDMETHODCALLTYPE ICalculator::*)(VARIANT, IDispatch**);
using CalcBinary = HRESULT (STDMETHODCALLTYPE ICalculator::*)(VARIANT, VARIANT, IDispatch**);
using CalcReal = HRESULT (STDMETHODCALLTYPE ICalculator::*)(VARIANT, double*);
using CalcDoubles = HRESULT (STDMETHODCALLTYPE ICalculator::*)(double, double, IDispatch**);

// Gives ICalculator's methods, which take VARIANTs and return objects, the same shape as
// ThroughComplexMath: plain parts in, plain parts out. It holds a bare pointer without a
// reference, so the caller's ComPtr must outlive it.
class CalculatorCalls {
public:
    explicit CalculatorCalls(ICalculator* c) : c_(c) {}

    Parts Call(const identity::Function& f, const identity::Arguments& x) {
        static const std::map<std::string, CalcUnary> unary = {
            CM_NAMED(Conj),  CM_NAMED(Sqrt),  CM_NAMED(Log),  CM_NAMED(Log10), CM_NAMED(Exp),
            CM_NAMED(Cos),   CM_NAMED(Cosh),  CM_NAMED(Sin),  CM_NAMED(Sinh),  CM_NAMED(Tan),
            CM_NAMED(Tanh),  CM_NAMED(Asin),  CM_NAMED(Acos), CM_NAMED(Atan),  CM_NAMED(Asinh),
            CM_NAMED(Acosh), CM_NAMED(Atanh), CM_NAMED(Proj), CM_NAMED(Log2)};
        static const std::map<std::string, CalcBinary> binary = {CM_NAMED(Add), CM_NAMED(Subtract), CM_NAMED(Multiply),
                                                                 CM_NAMED(Divide), CM_NAMED(Pow)};
        static const std::map<std::string, CalcReal> real = {CM_NAMED(Norm), CM_NAMED(Abs), CM_NAMED(Arg)};
        static const std::map<std::string, CalcDoubles> doubles = {CM_NAMED(Make), CM_NAMED(Polar)};
        IDispatch* result = nullptr;
        // Starts as a failure so that a name found in no table also fails the S_OK check below.
        HRESULT hr = E_FAIL;
        double v = 0;
        bool isReal = false;
        if (auto u = unary.find(f.Name); u != unary.end()) {
            // Operand hands over a reference to a new object; VariantClear releases it after the
            // call. Without that, each of the many arguments would leak an object.
            VARIANT a = Operand(x.A);
            hr = (c_->*u->second)(a, &result);
            VariantClear(&a);
        } else if (auto bi = binary.find(f.Name); bi != binary.end()) {
            VARIANT a = Operand(x.A), b = Operand(x.B);
            hr = (c_->*bi->second)(a, b, &result);
            VariantClear(&a);
            VariantClear(&b);
        } else if (auto re = real.find(f.Name); re != real.end()) {
            VARIANT a = Operand(x.A);
            hr = (c_->*re->second)(a, &v);
            VariantClear(&a);
            isReal = true;
        } else if (auto d = doubles.find(f.Name); d != doubles.end()) {
            hr = (c_->*d->second)(x.A.Re, x.A.Im, &result);
        } else {
            ADD_FAILURE() << "the Calculator has no " << f.Name;
        }
        EXPECT_EQ(hr, S_OK) << f.Name;
        // The real-valued methods set v and no object, so they must return before PartsOf is asked
        // to read one.
        if (isReal) return {v, 0.0};
        ::Complex parts{0, 0};
        EXPECT_TRUE(calctest::PartsOf(result, parts)) << f.Name;
        // The parts are already copied out, so the reference the method returned can go.
        if (result) result->Release();
        return {parts.Re, parts.Im};
    }

private:
    // Wraps z in a new object made by the Calculator's own Make. It runs inside LineUnder's loop,
    // so the operands too are made under the precision control being tested. The caller must clear
    // the VARIANT.
    VARIANT Operand(Parts z) {
        VARIANT v;
        VariantInit(&v);
        IDispatch* object = nullptr;
        EXPECT_EQ(c_->Make(z.Re, z.Im, &object), S_OK);
        V_VT(&v) = VT_DISPATCH;
        V_DISPATCH(&v) = object;
        return v;
    }
    ICalculator* c_;
};
#undef CM_NAMED

// Runs call on every shared argument under the given precision control and returns the digest line
// in the form the file holds, so one string comparison covers all results.
template <typename F>
std::string LineUnder(int bits, const identity::Function& f, F call) {
    // Built on the first call, before the precision is narrowed below. Each type of F has its own
    // copy.
    static const std::vector<identity::Arguments> args = identity::AllArguments();
    identity::Digests d;
    const unsigned short saved = cmtest::X87ControlWord();
    cmtest::SetX87Precision(bits);
    const char* dump = std::getenv("CM_IDENTITY_DUMP");
    // Limited to one of the three controls, so that a function's values are not printed again for
    // the other two.
    const bool dumping = dump != nullptr && std::string(dump) == f.Name && bits == 64;
    for (const identity::Arguments& x : args) {
        const Parts r = call(x);
        d.Add(r);
        if (dumping) identity::Dump(x, r);
    }
    // Puts back the whole control word, not just its precision field, so that the next pass and
    // the test framework run as before.
    __asm__ volatile("fldcw %0" : : "m"(saved));
    return identity::Line(f.Name, d);
}

TEST(Identity, BothClassesGiveTheNativeBitsUnderEveryControl) {
    const std::map<std::string, std::string> expected = ReadFile();
    ASSERT_FALSE(expected.empty()) << "no digests in " << CM_IDENTITY_FILE;
    cmtest::ComPtr<IComplexMath> math = cmtest::Server::Instance().Create();
    ASSERT_TRUE(math);
    cmtest::ComPtr<ICalculator> calculator = calctest::CreateCalculator();
    ASSERT_TRUE(calculator);
    CalculatorCalls calls(calculator.Get());
    // The expected line is the same for all three controls: a result that changed with the x87
    // precision would miss it in at least one pass.
    for (int bits : {24, 53, 64}) {
        for (const identity::Function& f : identity::kFunctions) {
            const auto it = expected.find(f.Name);
            ASSERT_NE(it, expected.end()) << f.Name;
            Parts probe{};
            // This call only finds out whether IComplexMath has the method; its result is dropped.
            // The digest run below calls the method again for every argument.
            if (ThroughComplexMath(math.Get(), f, identity::AllArguments().front(), probe)) {
                EXPECT_EQ(LineUnder(bits, f,
                                    [&](const identity::Arguments& x) {
                                        Parts r{};
                                        ThroughComplexMath(math.Get(), f, x, r);
                                        return r;
                                    }),
                          it->second)
                    << "IComplexMath." << f.Name << " under the " << bits << "-bit control";
            }
            // No probe here: the Calculator has to offer every function in kFunctions, and Call
            // reports a failure for one it lacks.
            EXPECT_EQ(LineUnder(bits, f, [&](const identity::Arguments& x) { return calls.Call(f, x); }), it->second)
                << "Calculator." << f.Name << " under the " << bits << "-bit control";
        }
    }
}

}  // namespace
