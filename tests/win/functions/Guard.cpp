// Log's guard through the DLL: with a floating-point trap unmasked by the
// caller, a computation that raises it gives E_FAIL, writes nothing and
// leaves the x87 control and status words and MXCSR exactly as they were;
// the process goes on and the next call works. One thread and sixteen.
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "FloatingPoint.h"
#include "Server.h"

using cmtest::SameComplex;
using cmtest::SameValue;
using namespace fptest;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double big = std::numeric_limits<double>::max();
const double snan = std::numeric_limits<double>::signaling_NaN();
constexpr ::Complex kUntouched{1234.5, -6789.25};

struct Outcome {
    HRESULT Hr;
    State Before, After;
    ::Complex Result;
};

// Between loading the caller's state and reading it back there is only asm
// and the call: no floating-point work of the test's own that could trap.
__attribute__((noinline)) Outcome CallLog(IComplexMath* math, ::Complex z, const State& caller) {
    const State original = Read();
    Outcome o;
    o.Result = kUntouched;
    Load(caller);
    o.Before = Read();
    o.Hr = math->Log(&z, &o.Result);
    o.After = Read();
    Load(Quiet(original));
    return o;
}

struct TrapCase {
    const char* Name;
    ::Complex Z;
    uint16_t X87Unmasked, SseUnmasked;
    bool Traps;
};

// Flags the caller has already raised (masked): the guard must keep them.
constexpr uint16_t kX87Flags = Denormal | ZeroDivide, kSseFlags = Denormal | Overflow;

// The core computes in SSE2 alone, in both DLLs (no C runtime math, whose
// 32-bit atan2 ran on the x87): an x87-only trap never fires.
constexpr bool kX87Arithmetic = false;

const TrapCase kCases[] = {
    {"inexact, both units", {2, 3}, Inexact, Inexact, true},
    {"inexact, x87 only", {2, 3}, Inexact, 0, kX87Arithmetic},
    {"inexact, SSE only", {2, 3}, 0, Inexact, true},
    {"inexact near the unit circle", {0.6, 0.8}, Inexact, Inexact, true},
    {"inexact at the top of the range", {big, big}, Inexact, Inexact, true},
    {"invalid from a signalling NaN", {snan, 1}, Invalid, Invalid, true},
    {"underflow from a square below the range", {1, 1e-200}, Underflow, Underflow, true},
    // Unmasked but never raised: the guard stays out of the way.
    {"divide by zero unmasked, zero operand", {0, 0}, ZeroDivide, ZeroDivide, false},
    {"overflow unmasked, largest operand", {big, big}, Overflow, Overflow, false},
    {"invalid unmasked, infinite operand", {-inf, 1}, Invalid, Invalid, false},
};

std::string Describe(const State& s) {
    char text[64];
    std::snprintf(text, sizeof text, "cw %04x sw %04x mxcsr %08x", s.Control, s.Status, static_cast<unsigned>(s.Mxcsr));
    return text;
}

// Checks one case against its reference (the value under masked
// exceptions); returns an empty string or what went wrong.
std::string Check(IComplexMath* math, const TrapCase& c, const ::Complex& reference) {
    const State caller =
        With(Read(), c.X87Unmasked, c.SseUnmasked, kX87Flags & ~c.X87Unmasked, kSseFlags & ~c.SseUnmasked);
    const Outcome o = CallLog(math, c.Z, caller);
    std::string fault;
    if (!(o.Before == caller)) fault += " state not loaded as meant: " + Describe(o.Before);
    if (c.Traps) {
        if (o.Hr != E_FAIL) fault += " hr " + std::to_string(o.Hr) + " instead of E_FAIL";
        if (!SameComplex(o.Result, kUntouched.Re, kUntouched.Im)) fault += " result written";
        if (!(o.After == o.Before)) fault += " state " + Describe(o.Before) + " became " + Describe(o.After);
    } else {
        if (o.Hr != S_OK) fault += " hr " + std::to_string(o.Hr) + " instead of S_OK";
        if (!SameComplex(o.Result, reference.Re, reference.Im)) fault += " wrong result";
        if (o.After.Control != o.Before.Control || (o.After.Mxcsr & ~0x3Fu) != (o.Before.Mxcsr & ~0x3Fu)) {
            fault += " controls changed: " + Describe(o.After);
        }
    }
    if (o.After.Status & 0x80) fault += " an x87 exception left pending: " + Describe(o.After);
    // The process goes on: an ordinary call right after works.
    ::Complex z{2, 3}, r{};
    if (math->Log(&z, &r) != S_OK || !(r.Re > 1.28 && r.Re < 1.29)) fault += " the next call failed";
    return fault.empty() ? fault : std::string(c.Name) + ":" + fault;
}

class GuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        math_ = cmtest::Server::Instance().Create();
        ASSERT_TRUE(math_);
        for (const TrapCase& c : kCases) {
            ::Complex z = c.Z, r{};
            ASSERT_EQ(S_OK, math_->Log(&z, &r)) << c.Name;
            references_.push_back(r);
        }
    }
    cmtest::ComPtr<IComplexMath> math_;
    std::vector<::Complex> references_;
};

TEST_F(GuardTest, TrapsGiveFailureAndLeaveTheCallerAsItWas) {
    for (size_t i = 0; i < std::size(kCases); ++i) {
        EXPECT_EQ("", Check(math_.Get(), kCases[i], references_[i]))
            << "x87 control word " << std::hex << cmtest::X87ControlWord();
    }
}

TEST_F(GuardTest, SixteenThreadsTrapAtOnce) {
    const uint16_t precision = Read().Control & 0x0300;
    std::atomic<int> failures{0};
    std::atomic<bool> go{false};
    std::vector<std::string> first(16);
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&, t] {
            // A new thread starts with the platform's default controls.
            State s = Read();
            s.Control = static_cast<uint16_t>((s.Control & ~0x0300) | precision);
            Load(Quiet(s));
            while (!go.load()) std::this_thread::yield();
            for (int round = 0; round < 100; ++round) {
                for (size_t i = 0; i < std::size(kCases); ++i) {
                    const size_t k = (i + static_cast<size_t>(t)) % std::size(kCases);
                    std::string fault = Check(math_.Get(), kCases[k], references_[k]);
                    if (!fault.empty() && failures.fetch_add(1) == 0) first[t] = fault;
                }
            }
        });
    }
    go.store(true);
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(0, failures.load());
    for (const std::string& fault : first) EXPECT_EQ("", fault);
}

// Exceptions raised on a thread outside the guard are someone else's: a
// handler of the test's own, called after the DLL's, still sees them.
LONG CALLBACK CountRaised(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode != 0xE0C0FFEE) return EXCEPTION_CONTINUE_SEARCH;
    ++*reinterpret_cast<int*>(info->ExceptionRecord->ExceptionInformation[0]);
    return EXCEPTION_CONTINUE_EXECUTION;
}

TEST_F(GuardTest, ExceptionsOutsideTheGuardPassOn) {
    ::Complex z{2, 3}, r{};
    ASSERT_EQ(S_OK, math_->Log(&z, &r)) << "the guard is installed on first use";
    PVOID handler = AddVectoredExceptionHandler(0, CountRaised);
    ASSERT_NE(nullptr, handler);
    int seen = 0;
    const ULONG_PTR argument = reinterpret_cast<ULONG_PTR>(&seen);
    RaiseException(0xE0C0FFEE, 0, 1, &argument);
    std::thread([&] { RaiseException(0xE0C0FFEE, 0, 1, &argument); }).join();
    RemoveVectoredExceptionHandler(handler);
    EXPECT_EQ(2, seen);
}

TEST_F(GuardTest, LastErrorKept) {
    ::Complex z{2, 3}, r{};
    SetLastError(12345);
    EXPECT_EQ(S_OK, math_->Log(&z, &r));
    EXPECT_EQ(12345u, GetLastError());
}

}  // namespace
