#include "ComplexNumber.h"

#include <new>

#include "Text.h"
#include "com/ErrorInfo.h"
#include "com/TypeInfoDispatch.h"
#include "module/Module.h"

namespace cm {

TypeInfoCache ComplexNumberTypeInfo = {
    .InterfaceId = &IID_IComplexNumber,
    .LibraryIdRef = &LIBID_ComplexMathLib,
    .MajorVersion = 1,
    .MinorVersion = 0,
    .InterfaceName = L"IComplexNumber",
    .ErrorSource = CalculatorProgId,
};

const InterfaceTableEntry ComplexNumber::InterfaceTable[] = {
    {&IID_IComplexNumber, PrimaryOffset, OffsetEntry},
    {&IID_IDispatch, PrimaryOffset, OffsetEntry},
    {&IID_ISupportErrorInfo, ErrorInfoOffset, OffsetEntry},
    {nullptr, 0, nullptr},
};

namespace {

// Freed objects' memory, reused before the heap is asked: under Wine a heap
// allocation and free cost some 100 to 160 ns, the pool's push and pop a few.
// Blocks hold an object or, while in the pool, the list's link; the heap
// hands out memory aligned as the list's entries need (8 bytes on 32-bit,
// 16 on 64-bit Windows).
union PoolBlock {
    SLIST_ENTRY Link;
    alignas(MEMORY_ALLOCATION_ALIGNMENT) unsigned char Object[64];
};

SLIST_HEADER Pool;  // all zero: an empty list
// Beyond this many freed blocks (256 KB), memory goes back to the heap.
constexpr USHORT PoolLimit = 4096;
LONG PoolReleaseRegistered = 0;

}  // namespace

void* ComplexNumber::operator new(std::size_t size, const std::nothrow_t&) noexcept {
    static_assert(sizeof(ComplexNumber) <= sizeof(PoolBlock::Object));
    if (size > sizeof(PoolBlock::Object)) return nullptr;
    if (SLIST_ENTRY* reused = InterlockedPopEntrySList(&Pool)) return reused;
    // The pool is emptied at tear-down: its exit routine is added with the
    // first block the heap gives.
    if (__atomic_load_n(&PoolReleaseRegistered, __ATOMIC_ACQUIRE) == 0 &&
        InterlockedCompareExchange(&PoolReleaseRegistered, 1, 0) == 0) {
        if (FAILED(AddExitRoutine(ReleasePool, 0))) __atomic_store_n(&PoolReleaseRegistered, 0, __ATOMIC_RELEASE);
    }
    return HeapAlloc(GetProcessHeap(), 0, sizeof(PoolBlock));
}

void ComplexNumber::operator delete(void* memory) noexcept {
    if (memory == nullptr) return;
    // The depth is a snapshot: racing frees may pass the limit by a few blocks.
    if (QueryDepthSList(&Pool) < PoolLimit) {
        InterlockedPushEntrySList(&Pool, static_cast<SLIST_ENTRY*>(memory));
    } else {
        HeapFree(GetProcessHeap(), 0, memory);
    }
}

void ComplexNumber::ReleasePool(DWORD_PTR) noexcept {
    SLIST_ENTRY* block = InterlockedFlushSList(&Pool);
    while (block != nullptr) {
        SLIST_ENTRY* next = block->Next;
        HeapFree(GetProcessHeap(), 0, block);
        block = next;
    }
    __atomic_store_n(&PoolReleaseRegistered, 0, __ATOMIC_RELEASE);
}

namespace {

// The function table of this class's IComplexNumber, noted by the first
// object made: an operand whose table it is needs no QueryInterface.
const void* NumberTable = nullptr;

}  // namespace

ComplexNumber::ComplexNumber(Complex value) noexcept : Value(value) {
    if (__atomic_load_n(&NumberTable, __ATOMIC_RELAXED) == nullptr) {
        const IComplexNumber* primary = this;
        __atomic_store_n(&NumberTable, *reinterpret_cast<const void* const*>(primary), __ATOMIC_RELAXED);
    }
}

bool ComplexNumber::ValueOf(IUnknown* object, Complex& value) noexcept {
    const void* table = __atomic_load_n(&NumberTable, __ATOMIC_RELAXED);
    if (object == nullptr || table == nullptr || *reinterpret_cast<const void* const*>(object) != table) return false;
    value = static_cast<const ComplexNumber*>(reinterpret_cast<IComplexNumber*>(object))->Value;
    return true;
}

HRESULT ComplexNumber::Create(Complex value, IDispatch** result) noexcept {
    auto* number = new (std::nothrow) ComplexNumber(value);
    if (number == nullptr) return E_OUTOFMEMORY;
    *result = static_cast<IComplexNumber*>(number);
    return S_OK;
}

HRESULT ComplexNumber::Invoke(DISPID id, REFIID, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                              EXCEPINFO* exception, UINT* argError) noexcept {
    return DispatchInvoke(ComplexNumberTypeInfo, static_cast<IComplexNumber*>(this), id, locale, flags, params, result,
                          exception, argError);
}

HRESULT ComplexNumber::get_Re(double* result) noexcept {
    if (result == nullptr) return E_POINTER;
    *result = Value.Re;
    return S_OK;
}

HRESULT ComplexNumber::get_Im(double* result) noexcept {
    if (result == nullptr) return E_POINTER;
    *result = Value.Im;
    return S_OK;
}

HRESULT ComplexNumber::get_Text(BSTR* result) noexcept {
    if (result == nullptr) {
        return ReportError(E_POINTER, IID_IComplexNumber, CalculatorProgId,
                           L"ComplexNumber.Text: no place for the result (a null pointer)");
    }
    char narrow[kMaxComplexText];
    const std::size_t length = FormatComplex(Value, narrow);
    BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(length));
    if (text == nullptr) {
        return ReportError(E_OUTOFMEMORY, IID_IComplexNumber, CalculatorProgId,
                           L"ComplexNumber.Text: not enough memory for the text");
    }
    for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<unsigned char>(narrow[i]);
    *result = text;
    return S_OK;
}

}  // namespace cm
