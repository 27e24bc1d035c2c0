// A guard that turns a structured exception raised by a computation (a
// floating-point trap that the caller unmasked, an access violation) into
// E_FAIL, with the caller's floating-point control and status as they were.
//
// A C++ catch never sees such exceptions, and GCC has no __try. The guard
// rests on one process-wide vectored handler, installed on first use and
// removed when the module stops, and a thread-local slot naming the thread's
// active guard: exceptions on threads without one pass on untouched.
#pragma once

#include <windows.h>

namespace cm {

using GuardedRoutine = void (*)(void* data);

// Runs routine(data). S_OK when it returned. E_FAIL when it raised an
// error-class exception: the routine is abandoned where it faulted (nothing
// it owns is destroyed), and the x87 control, status and tag words and MXCSR
// are put back as they were at this call. If the handler cannot be
// installed, the routine runs unguarded.
HRESULT RunGuarded(GuardedRoutine routine, void* data) noexcept;

template <typename Body>
HRESULT RunGuarded(Body& body) noexcept {
    return RunGuarded([](void* data) { (*static_cast<Body*>(data))(); }, &body);
}

// The x87 unit reports an unmasked exception only at its next waiting
// instruction, which could lie after the guard. A guarded routine calls this
// after its floating-point work and before it writes anything the caller
// sees, so that a trap never leaves a half-written result.
inline void RaisePendingX87Exceptions() noexcept {
    __asm__ volatile("fwait" : : : "memory");
}

}  // namespace cm
