// The guard's mechanics. RunGuarded records the caller's floating-point
// control and status and a __builtin_setjmp point, and names itself in the
// thread's slot. On an error-class exception in a guarded thread the vectored
// handler disarms the guard and sends the thread, with every floating-point
// exception masked, to Recover, which puts the recorded state back and
// jumps to the recorded point. The handler only edits the CONTEXT and the
// slot: it calls nothing that could raise and writes nothing on the
// faulting thread's stack, where the dispatcher's own frames lie.
#include "ExceptionGuard.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <winternl.h>

#include "module/Module.h"

namespace cm {
namespace {

struct Guard {
    void* Jump[5];    // the __builtin_setjmp buffer
    Guard* Previous;  // an enclosing guard of the same thread, or null
    DWORD Mxcsr;
    WORD ControlWord;
    WORD StatusWord;
};

// The 28-byte x87 environment of fnstenv/fldenv (32-bit layout, which is
// also the one without REX.W in 64-bit code).
struct X87Environment {
    WORD ControlWord, Unused0;
    WORD StatusWord, Unused1;
    WORD TagWord, Unused2;
    DWORD Pointers[4];
};
static_assert(sizeof(X87Environment) == 28, "fnstenv layout");

constexpr WORD AllX87Masks = 0x3F;
constexpr DWORD AllSseMasks = 0x1F80;
constexpr WORD AllX87RegistersEmpty = 0xFFFF;

// Written once, before the handler is added; read by the handler on any thread.
std::atomic<DWORD> Slot{TLS_OUT_OF_INDEXES};
PVOID Handler;
std::atomic<bool> Ready{false};
INIT_ONCE Once = INIT_ONCE_STATIC_INIT;

// The thread's active guard. Fast path: the first 64 slots live in the
// TEB's own array (winternl.h), where TlsGetValue reads them, so the guard
// reads and writes them directly, without a call and without touching the
// thread's last error. Slow path, for a higher slot: the calls, with the
// last error kept (TlsGetValue resets it; the guard runs inside a method
// call and the handler on threads that did not ask for it).
constexpr DWORD TebSlots = 64;
static_assert(offsetof(TEB, TlsSlots) == (sizeof(void*) == 8 ? 0x1480 : 0xE10), "the TEB's slot array");

// NtCurrentTeb, without the header's segment read that GCC 12 misreads as
// an out-of-bounds access: the TEB's self pointer.
TEB* CurrentTeb() noexcept {
    TEB* teb;
#if defined(__x86_64__)
    __asm__("movq %%gs:0x30, %0" : "=r"(teb));
#else
    __asm__("movl %%fs:0x18, %0" : "=r"(teb));
#endif
    return teb;
}

Guard* ActiveGuard(DWORD slot) noexcept {
    if (slot < TebSlots) return static_cast<Guard*>(CurrentTeb()->TlsSlots[slot]);
    const DWORD lastError = GetLastError();
    Guard* guard = static_cast<Guard*>(TlsGetValue(slot));
    SetLastError(lastError);
    return guard;
}

void SetActiveGuard(DWORD slot, Guard* guard) noexcept {
    if (slot < TebSlots) {
        CurrentTeb()->TlsSlots[slot] = guard;
    } else {
        TlsSetValue(slot, guard);
    }
}

// Entered from the handler with a fresh stack below the faulting frame and
// every floating-point exception masked; the guard arrives in ecx/rcx.
[[noreturn]] void
#if defined(__i386__)
    __attribute__((fastcall))
#endif
    Recover(Guard* guard) noexcept {
    // Drop whatever exception is still pending, then load the recorded
    // control and status words with an empty register stack (the ABI
    // guarantees one at the guard's call) and the recorded MXCSR.
    __asm__ volatile("fnclex");
    X87Environment environment;
    __asm__ volatile("fnstenv %0" : "=m"(environment));
    environment.ControlWord = guard->ControlWord;
    environment.StatusWord = guard->StatusWord;
    environment.TagWord = AllX87RegistersEmpty;
    __asm__ volatile("fldenv %0" : : "m"(environment));
    __asm__ volatile("ldmxcsr %0" : : "m"(guard->Mxcsr));
    __builtin_longjmp(guard->Jump, 1);
}

LONG CALLBACK OnException(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if ((record->ExceptionCode & 0xC0000000u) != 0xC0000000u) return EXCEPTION_CONTINUE_SEARCH;
    // Continuing one of these would only raise another; not ours to take.
    if (record->ExceptionFlags & EXCEPTION_NONCONTINUABLE) return EXCEPTION_CONTINUE_SEARCH;
    const DWORD slot = Slot.load(std::memory_order_acquire);
    if (slot == TLS_OUT_OF_INDEXES) return EXCEPTION_CONTINUE_SEARCH;
    Guard* guard = ActiveGuard(slot);
    if (guard == nullptr) return EXCEPTION_CONTINUE_SEARCH;
    // A fault on the way back belongs to whoever is outside this guard.
    SetActiveGuard(slot, guard->Previous);

    // Resume quietly: all exceptions masked, the register stack empty, the
    // caller's flags. Recover loads the exact words itself, so this holds
    // whether or not the platform reloads floating-point state from here.
    CONTEXT* context = info->ContextRecord;
    const WORD quietControl = guard->ControlWord | AllX87Masks;
    const DWORD quietMxcsr = guard->Mxcsr | AllSseMasks;
    // Well below the faulting stack pointer, clear of the frames still in
    // use above it (the guard's own among them).
    constexpr uintptr_t Margin = 256;
#if defined(__x86_64__)
    context->FltSave.ControlWord = quietControl;
    context->FltSave.StatusWord = guard->StatusWord;
    context->FltSave.TagWord = 0;  // abridged form: every register empty
    context->FltSave.MxCsr = quietMxcsr;
    context->MxCsr = quietMxcsr;
    context->Rcx = reinterpret_cast<DWORD64>(guard);
    // At a function's entry rsp + 8 is 16-byte aligned, as after a call.
    context->Rsp = ((context->Rsp - Margin) & ~DWORD64{15}) - 8;
    context->Rip = reinterpret_cast<DWORD64>(&Recover);
#elif defined(__i386__)
    context->FloatSave.ControlWord = quietControl;
    context->FloatSave.StatusWord = guard->StatusWord;
    context->FloatSave.TagWord = AllX87RegistersEmpty;
    if ((context->ContextFlags & CONTEXT_EXTENDED_REGISTERS) == CONTEXT_EXTENDED_REGISTERS) {
        // The fxsave image: control word, status word, abridged tag, MXCSR.
        BYTE* image = context->ExtendedRegisters;
        const WORD status = guard->StatusWord;
        const BYTE emptyTags = 0;
        std::memcpy(image + 0, &quietControl, 2);
        std::memcpy(image + 2, &status, 2);
        std::memcpy(image + 4, &emptyTags, 1);
        std::memcpy(image + 24, &quietMxcsr, 4);
    }
    context->Ecx = reinterpret_cast<DWORD>(guard);
    context->Esp = ((context->Esp - Margin) & ~DWORD{15}) - 4;
    context->Eip = reinterpret_cast<DWORD>(&Recover);
#else
#error "the guard knows the CONTEXT of i386 and x86-64 only"
#endif
    return EXCEPTION_CONTINUE_EXECUTION;
}

// Runs at module tear-down: a handler left behind in an unloaded module
// would take the whole process down at its next exception.
void Uninstall(DWORD_PTR) {
    Ready.store(false, std::memory_order_release);
    if (Handler != nullptr) RemoveVectoredExceptionHandler(Handler);
    Handler = nullptr;
    const DWORD slot = Slot.exchange(TLS_OUT_OF_INDEXES, std::memory_order_acq_rel);
    if (slot != TLS_OUT_OF_INDEXES) TlsFree(slot);
    Once = INIT_ONCE_STATIC_INIT;
}

// The exit routine is registered first, so that whatever is installed
// after it is also removed; the slot exists before the handler reads it.
BOOL CALLBACK InstallOnce(PINIT_ONCE, PVOID, PVOID*) {
    if (FAILED(AddExitRoutine(Uninstall, 0))) return TRUE;
    const DWORD slot = TlsAlloc();
    if (slot == TLS_OUT_OF_INDEXES) return TRUE;
    Slot.store(slot, std::memory_order_release);
    Handler = AddVectoredExceptionHandler(1, OnException);
    if (Handler == nullptr) return TRUE;
    Ready.store(true, std::memory_order_release);
    return TRUE;
}

bool Installed() noexcept {
    if (Ready.load(std::memory_order_acquire)) return true;
    InitOnceExecuteOnce(&Once, InstallOnce, nullptr, nullptr);
    return Ready.load(std::memory_order_acquire);
}

}  // namespace

HRESULT RunGuarded(GuardedRoutine routine, void* data) noexcept {
    if (!Installed()) {
        routine(data);
        return S_OK;
    }
    Guard guard;
    // The no-wait forms: reading the state must not raise what is pending.
    __asm__ volatile("fnstcw %0" : "=m"(guard.ControlWord));
    __asm__ volatile("fnstsw %0" : "=m"(guard.StatusWord));
    __asm__ volatile("stmxcsr %0" : "=m"(guard.Mxcsr));
    const DWORD slot = Slot.load(std::memory_order_relaxed);
    guard.Previous = ActiveGuard(slot);
    SetActiveGuard(slot, &guard);
    if (__builtin_setjmp(guard.Jump) == 0) {
        routine(data);
        SetActiveGuard(slot, guard.Previous);
        return S_OK;
    }
    // Back from Recover; the handler has already disarmed this guard.
    return E_FAIL;
}

}  // namespace cm
