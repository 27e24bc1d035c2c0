/*
 * Makes, frees and reads the heap objects that carry one complex value to scripts. Create
 * allocates through the class's own operator new, and the constructor then notes the class's
 * function table in a module-wide pointer. ValueOf compares an object's table with that note, so
 * an operand made here is read without a COM call. The value is const, so the getters read it from
 * any thread without a lock.
 */
#include "ComplexNumber.h"

#include <new>

#include "Text.h"
#include "com/ErrorInfo.h"
#include "com/TypeInfoDispatch.h"
#include "module/Module.h"
#include "module/ThreadSlots.h"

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

// A pool block has one fixed size. A class grown past it stops the build here; without this check
// operator new would return null for every object.
static_assert(sizeof(ComplexNumber) <= BlockSize);

// The memory comes from the thread's pool (under Wine a heap allocation and
// free cost some 100 to 160 ns, the pool's pop and push a few), and the
// object counts on the thread's slot; without a slot, from the heap and on
// the module's lock count.
void* ComplexNumber::operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (size > BlockSize) return nullptr;
    ThreadSlot* slot = CurrentThreadSlot();
    void* memory = slot != nullptr ? TakeBlock(*slot) : NewBlock();
    if (memory == nullptr) return nullptr;
    // Counted only once the memory is there, so a failed allocation leaves both counts as they
    // were.
    if (slot != nullptr) {
        cm::CountLive(*slot, 1);
    } else {
        Lock();
    }
    return memory;
}

void ComplexNumber::operator delete(void* memory) noexcept {
    if (memory == nullptr) return;
    // The freeing thread need not be the one that made the object: the block goes to the freeing
    // thread's slot, and a single slot's count can drop below zero. Only the sum over the slots
    // has a meaning.
    if (ThreadSlot* slot = CurrentThreadSlot()) {
        cm::CountLive(*slot, -1);
        GiveBlock(*slot, memory);
    } else {
        DeleteBlock(memory);
        Unlock();
    }
}

namespace {

// The function table of this class's IComplexNumber, noted by the first
// object made: an operand whose table it is needs no QueryInterface.
const void* NumberTable = nullptr;

}  // namespace

ComplexNumber::ComplexNumber(Complex value) noexcept : Value(value) {
    // Threads making their first objects at once may both store, but they store the same pointer,
    // so relaxed order is enough.
    if (__atomic_load_n(&NumberTable, __ATOMIC_RELAXED) == nullptr) {
        const IComplexNumber* primary = this;
        __atomic_store_n(&NumberTable, *reinterpret_cast<const void* const*>(primary), __ATOMIC_RELAXED);
    }
}

bool ComplexNumber::ValueOf(IUnknown* object, Complex& value) noexcept {
    const void* table = __atomic_load_n(&NumberTable, __ATOMIC_RELAXED);
    // A COM interface pointer points at its function table pointer, so this read works for a
    // foreign object too. Before the first ComplexNumber exists the note is null and nothing can
    // match.
    if (object == nullptr || table == nullptr || *reinterpret_cast<const void* const*>(object) != table) return false;
    // The equal table shows that object is the IComplexNumber part of a ComplexNumber, which makes
    // the downcast valid.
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
    // Allocates length characters plus a terminating null, which the loop below leaves alone. The
    // caller owns the string and frees it.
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
