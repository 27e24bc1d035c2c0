// One slot per thread, each on its own cache line: the count of objects the
// thread made minus those it freed, and a small pool of freed blocks for
// objects made often (ComplexNumber values). Making and freeing such an
// object then touches only the thread's own line: no lock, no shared
// counter. DllCanUnloadNow adds the slots' counts to the module's lock count.
//
// A slot is the thread's until it ends (DLL_THREAD_DETACH gives its blocks
// back to the heap) and is then taken by the next new thread, count and all:
// only the sum over the slots means anything. Slots are freed when the module
// stops. Without a TLS index (none left in the process) there are no slots,
// and objects count on the module's lock count.
#pragma once

#include <windows.h>

namespace cm {

struct alignas(64) ThreadSlot {
    LONG Live;         // written by the owner only; read by any thread
    LONG FreeCount;    // blocks in FreeBlocks; owner only
    void* FreeBlocks;  // a list linked through each block's first word; owner only
    ThreadSlot* Next;  // the registry of every slot; set once, before publication
    LONG Owned;        // 1 while a thread has the slot
    void* Allocation;  // what HeapAlloc returned for the slot
};

// The calling thread's slot, made or taken on its first call; null when
// there is no TLS index or no memory.
ThreadSlot* CurrentThreadSlot() noexcept;

// The thread's count, up or down by one: the owner's plain store, read by
// others with acquire.
inline void CountLive(ThreadSlot& slot, LONG change) noexcept {
    __atomic_store_n(&slot.Live, slot.Live + change, __ATOMIC_RELEASE);
}

// Made minus freed over every slot: exact whenever no thread is making or
// freeing one meanwhile, as DllCanUnloadNow needs.
LONG ThreadSlotsLive() noexcept;

// Fixed-size blocks for a thread's objects (size at most BlockSize): from its
// pool first, then the heap; a freed block goes back to the freeing thread's
// pool, or to the heap once the pool holds Limit blocks. Each block starts a
// cache line and fills it.
constexpr SIZE_T BlockSize = 64;
void* TakeBlock(ThreadSlot& slot) noexcept;
// The same blocks, from the heap and back to it, without a slot.
void* NewBlock() noexcept;
void DeleteBlock(void* block) noexcept;
void GiveBlock(ThreadSlot& slot, void* block) noexcept;

// DLL_THREAD_DETACH: the thread's blocks go back to the heap and its slot to
// the next new thread.
void LeaveThreadSlot() noexcept;

// From StartModule and StopModule (which frees every slot and block).
void StartThreadSlots() noexcept;
void StopThreadSlots() noexcept;

}  // namespace cm
