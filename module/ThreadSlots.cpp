#include "ThreadSlots.h"

#include <cstdint>

namespace cm {

namespace {

DWORD SlotIndex = TLS_OUT_OF_INDEXES;
ThreadSlot* Slots = nullptr;  // the registry: pushed with release, never unlinked until stop

// Beyond this many freed blocks (32 KB) a thread's pool sends them to the heap.
constexpr LONG Limit = 512;

void FreeBlocks(ThreadSlot& slot) noexcept {
    void* block = slot.FreeBlocks;
    while (block != nullptr) {
        void* next = *static_cast<void**>(block);
        DeleteBlock(block);
        block = next;
    }
    slot.FreeBlocks = nullptr;
    slot.FreeCount = 0;
}

ThreadSlot* NewSlot() noexcept {
    // One line of its own: the heap aligns to 16 bytes only.
    void* memory = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(ThreadSlot) + alignof(ThreadSlot));
    if (memory == nullptr) return nullptr;
    const auto address = reinterpret_cast<uintptr_t>(memory);
    auto* slot = reinterpret_cast<ThreadSlot*>((address + alignof(ThreadSlot) - 1) & ~(alignof(ThreadSlot) - 1));
    slot->Allocation = memory;
    slot->Owned = 1;
    ThreadSlot* head = __atomic_load_n(&Slots, __ATOMIC_ACQUIRE);
    do {
        slot->Next = head;
    } while (!__atomic_compare_exchange_n(&Slots, &head, slot, true, __ATOMIC_RELEASE, __ATOMIC_ACQUIRE));
    return slot;
}

}  // namespace

// A block on lines of its own: objects of different threads never share a
// cache line, which every reference count change would pass between their
// processors. The heap's own allocation sits in the word before the block.
void* NewBlock() noexcept {
    void* memory = HeapAlloc(GetProcessHeap(), 0, 2 * BlockSize);
    if (memory == nullptr) return nullptr;
    const auto address = (reinterpret_cast<uintptr_t>(memory) + BlockSize) & ~uintptr_t{BlockSize - 1};
    auto* block = reinterpret_cast<void**>(address);
    block[-1] = memory;
    return block;
}

void DeleteBlock(void* block) noexcept {
    HeapFree(GetProcessHeap(), 0, static_cast<void**>(block)[-1]);
}

void StartThreadSlots() noexcept {
    SlotIndex = TlsAlloc();
    Slots = nullptr;
}

void StopThreadSlots() noexcept {
    ThreadSlot* slot = Slots;
    Slots = nullptr;
    while (slot != nullptr) {
        ThreadSlot* next = slot->Next;
        FreeBlocks(*slot);
        HeapFree(GetProcessHeap(), 0, slot->Allocation);
        slot = next;
    }
    if (SlotIndex != TLS_OUT_OF_INDEXES) TlsFree(SlotIndex);
    SlotIndex = TLS_OUT_OF_INDEXES;
}

ThreadSlot* CurrentThreadSlot() noexcept {
    if (SlotIndex == TLS_OUT_OF_INDEXES) return nullptr;
    if (auto* slot = static_cast<ThreadSlot*>(TlsGetValue(SlotIndex))) return slot;
    // A slot an ended thread left, else a new one.
    ThreadSlot* slot = __atomic_load_n(&Slots, __ATOMIC_ACQUIRE);
    for (; slot != nullptr; slot = slot->Next) {
        LONG free = 0;
        if (__atomic_load_n(&slot->Owned, __ATOMIC_RELAXED) == 0 &&
            __atomic_compare_exchange_n(&slot->Owned, &free, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
            break;
    }
    if (slot == nullptr) slot = NewSlot();
    if (slot != nullptr && !TlsSetValue(SlotIndex, slot)) {
        __atomic_store_n(&slot->Owned, 0, __ATOMIC_RELEASE);
        return nullptr;
    }
    return slot;
}

LONG ThreadSlotsLive() noexcept {
    LONG live = 0;
    for (ThreadSlot* slot = __atomic_load_n(&Slots, __ATOMIC_ACQUIRE); slot != nullptr; slot = slot->Next)
        live += __atomic_load_n(&slot->Live, __ATOMIC_ACQUIRE);
    return live;
}

void* TakeBlock(ThreadSlot& slot) noexcept {
    if (void* block = slot.FreeBlocks) {
        slot.FreeBlocks = *static_cast<void**>(block);
        --slot.FreeCount;
        return block;
    }
    return NewBlock();
}

void GiveBlock(ThreadSlot& slot, void* block) noexcept {
    if (slot.FreeCount >= Limit) {
        DeleteBlock(block);
        return;
    }
    *static_cast<void**>(block) = slot.FreeBlocks;
    slot.FreeBlocks = block;
    ++slot.FreeCount;
}

void LeaveThreadSlot() noexcept {
    if (SlotIndex == TLS_OUT_OF_INDEXES) return;
    auto* slot = static_cast<ThreadSlot*>(TlsGetValue(SlotIndex));
    if (slot == nullptr) return;
    FreeBlocks(*slot);
    TlsSetValue(SlotIndex, nullptr);
    __atomic_store_n(&slot->Owned, 0, __ATOMIC_RELEASE);
}

}  // namespace cm
