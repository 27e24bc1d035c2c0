// The calling thread's floating-point control and status, read and loaded
// exactly: the x87 control and status words and MXCSR.
#pragma once

#include <cstdint>

namespace fptest {

// Exception bits: x87 status flags and control-word masks; MXCSR flags
// (bits 0-5) and masks (the same bits shifted by 7).
constexpr uint16_t Invalid = 0x01, Denormal = 0x02, ZeroDivide = 0x04, Overflow = 0x08, Underflow = 0x10,
                   Inexact = 0x20, AllExceptions = 0x3F;
constexpr unsigned SseMaskShift = 7;

struct State {
    uint16_t Control;
    uint16_t Status;
    uint32_t Mxcsr;
    bool operator==(const State&) const = default;
};

// The no-wait forms: reading must not raise what is pending.
inline State Read() {
    State s;
    __asm__ volatile("fnstcw %0" : "=m"(s.Control));
    __asm__ volatile("fnstsw %0" : "=m"(s.Status));
    __asm__ volatile("stmxcsr %0" : "=m"(s.Mxcsr));
    return s;
}

// Loads both words through the x87 environment (the status word has no load
// of its own), with an empty register stack, and MXCSR.
inline void Load(const State& s) {
    struct {
        uint16_t Control, Unused0, Status, Unused1, Tags, Unused2;
        uint32_t Pointers[4];
    } environment;
    __asm__ volatile("fnstenv %0" : "=m"(environment));
    environment.Control = s.Control;
    environment.Status = s.Status;
    environment.Tags = 0xFFFF;
    __asm__ volatile("fldenv %0" : : "m"(environment));
    __asm__ volatile("ldmxcsr %0" : : "m"(s.Mxcsr));
}

// The current state with the given exceptions unmasked in each unit and the
// given (masked) flags already raised; the precision and rounding controls
// are kept.
inline State With(State base, uint16_t x87Unmasked, uint16_t sseUnmasked, uint16_t x87Flags, uint16_t sseFlags) {
    State s;
    s.Control = static_cast<uint16_t>((base.Control | AllExceptions) & ~x87Unmasked);
    s.Status = static_cast<uint16_t>((base.Status & 0x3800) | x87Flags);  // keep TOP
    s.Mxcsr = ((base.Mxcsr | (AllExceptions << SseMaskShift)) & ~(uint32_t{sseUnmasked} << SseMaskShift) &
               ~uint32_t{AllExceptions}) |
              sseFlags;
    return s;
}

// The given state with every flag cleared and every exception masked.
inline State Quiet(State base) {
    return With(base, 0, 0, 0, 0);
}

}  // namespace fptest
