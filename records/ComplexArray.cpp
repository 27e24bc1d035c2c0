// Arrays of doubles into arrays of Complex records: the doubles are read in
// consecutive pairs, (Re, Im), into a new Automation array of the record
// that ComplexMathLib describes.
//
// Nothing visible changes until the new array is complete: the record
// description and the array are obtained and filled first, and the output is
// cleared and set last. Any failure on the way returns the platform's code
// with the caller's input unlocked and the output as it was.
//
// The record description is looked up on the first call and kept for the
// process (released when the module is torn down); the calls share nothing
// else.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "ComplexMathObject.h"
#include "RecordGuid.h"
#include "com/ArrayDescriptor.h"
#include "com/AutomationHandles.h"
#include "com/ErrorInfo.h"
#include "module/Module.h"

namespace cm {

namespace {

// The element layout the copy relies on: a double pair, Re first, no gap.
static_assert(sizeof(::Complex) == 2 * sizeof(double) && offsetof(::Complex, Im) == sizeof(double));

// The type library bound into this module, loaded from the module's own file
// without touching the registry.
HRESULT LoadBoundTypeLib(ITypeLib** result) noexcept {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(Module.TypeLibModule, path, MAX_PATH);
    if (length != 0 && length < MAX_PATH) return LoadTypeLibEx(path, REGKIND_NONE, result);
    // Cut off (or failed): try once more with room for the longest path there is.
    constexpr DWORD Longest = 32768;
    std::unique_ptr<wchar_t[]> longPath(new (std::nothrow) wchar_t[Longest]);
    if (longPath == nullptr) return E_OUTOFMEMORY;
    length = GetModuleFileNameW(Module.TypeLibModule, longPath.get(), Longest);
    if (length == 0 || length >= Longest) {
        const DWORD error = GetLastError();
        return error != ERROR_SUCCESS ? HRESULT_FROM_WIN32(error) : E_FAIL;
    }
    return LoadTypeLibEx(longPath.get(), REGKIND_NONE, result);
}

HRESULT BoundRecordDescription(IRecordInfo** result) noexcept {
    ComRef<ITypeLib> library;
    HRESULT hr = LoadBoundTypeLib(library.Put());
    if (FAILED(hr)) return hr;
    ComRef<ITypeInfo> record;
    hr = library->GetTypeInfoOfGuid(GUID_ComplexRecord, record.Put());
    if (FAILED(hr)) return hr;
    return GetRecordInfoFromTypeInfo(record.Get(), result);
}

// The description of Complex, by id from the registered ComplexMathLib 1.0.
// When that fails (not registered, registered at a file that is gone) or
// answers with a record of another size (another build's library), the
// library bound into this module answers: it describes exactly the record
// this code writes, with or without registration.
HRESULT RecordDescription(IRecordInfo** result) noexcept {
    ComRef<IRecordInfo> registered;
    const HRESULT hr =
        GetRecordInfoFromGuids(LIBID_ComplexMathLib, 1, 0, GetUserDefaultLCID(), GUID_ComplexRecord, registered.Put());
    if (hr == E_OUTOFMEMORY) return hr;
    ULONG size = 0;
    if (SUCCEEDED(hr) && registered.Get() != nullptr && SUCCEEDED(registered->GetSize(&size)) &&
        size == sizeof(::Complex)) {
        *result = registered.Detach();
        return S_OK;
    }
    return BoundRecordDescription(result);
}

// The description, found once per process: each lookup costs the platform a
// load of the type library (1 to 2.5 ms under Wine, as much as copying 10 MB).
// Published with release after its exit routine is in place, read with
// acquire; the first lookup runs under the module's type-information lock.
IRecordInfo* SharedDescription = nullptr;

void ReleaseSharedDescription(DWORD_PTR) {
    IRecordInfo* description = __atomic_exchange_n(&SharedDescription, nullptr, __ATOMIC_ACQ_REL);
    if (description != nullptr) description->Release();
}

// A borrowed pointer, valid until the module is torn down.
HRESULT FindSharedDescription(IRecordInfo** result) noexcept {
    IRecordInfo* description = __atomic_load_n(&SharedDescription, __ATOMIC_ACQUIRE);
    HRESULT hr = S_OK;
    if (description == nullptr) {
        EnterCriticalSection(&Module.TypeInfoLock);
        description = __atomic_load_n(&SharedDescription, __ATOMIC_ACQUIRE);
        if (description == nullptr) {
            ComRef<IRecordInfo> found;
            hr = RecordDescription(found.Put());
            if (SUCCEEDED(hr)) hr = AddExitRoutine(ReleaseSharedDescription, 0);
            if (SUCCEEDED(hr)) {
                description = found.Detach();
                __atomic_store_n(&SharedDescription, description, __ATOMIC_RELEASE);
            }
        }
        LeaveCriticalSection(&Module.TypeInfoLock);
    }
    *result = description;
    return hr;
}

[[gnu::noinline, gnu::cold]] HRESULT Refuse(HRESULT failure, const Description& text) noexcept {
    return ComplexMathError(failure, text.Text());
}

[[gnu::noinline, gnu::cold]] HRESULT PlatformFailure(HRESULT failure, const wchar_t* what) noexcept {
    Description text;
    text << L"ToComplexArray: " << what << L": ";
    text.Code(failure);
    return ComplexMathError(failure, text.Text());
}

// E_INVALIDARG with its description when the locked descriptor cannot be an
// array of doubles that the caller's memory holds; S_OK otherwise.
HRESULT CheckDoubles(SAFEARRAY* doubles) noexcept {
    Description text;
    text << L"ToComplexArray: ";
    if (ReadableArray(*doubles, VT_R8, text)) return S_OK;
    return Refuse(E_INVALIDARG, text);
}

}  // namespace

// Refusals and platform failures set the thread's error object; success
// clears it: the platform calls on the way may leave one behind, and the
// clear costs little beside a conversion.
HRESULT ComplexMathObject::ToComplexArray(VARIANT input, VARIANT* result) noexcept {
    if (result == nullptr) return ComplexMathError(E_POINTER, L"ToComplexArray: the result pointer is null");
    // Doubles by value only: a reference to an array, another element type or
    // a typed VARIANT without an array is refused before anything is touched.
    if (V_VT(&input) != (VT_ARRAY | VT_R8)) {
        Description text;
        text << L"ToComplexArray: the input is not an array of doubles held by value: its VARTYPE is ";
        text.Hex(V_VT(&input), 4) << L", not 0x2005 (VT_ARRAY | VT_R8)";
        return Refuse(E_INVALIDARG, text);
    }
    SAFEARRAY* const doubles = V_ARRAY(&input);
    if (doubles == nullptr) {
        return ComplexMathError(E_INVALIDARG, L"ToComplexArray: the input VARIANT holds a null array");
    }

    // Locked while read; released on every path out.
    ArrayData source(doubles);
    if (FAILED(source.Result())) return PlatformFailure(source.Result(), L"the input array cannot be locked");
    if (const HRESULT refused = CheckDoubles(doubles); FAILED(refused)) return refused;
    const ULONG count = doubles->rgsabound[0].cElements;
    const ULONG records = count >> 1;  // an odd last double is not used
    if (records != 0 && source.Data() == nullptr) {
        return ComplexMathError(E_INVALIDARG, L"ToComplexArray: the input array has elements but no data");
    }
    // The doubles and their copy cannot both fit in the address space.
    if (static_cast<unsigned long long>(count) * sizeof(double) > SIZE_MAX / 2) {
        Description text;
        text << L"ToComplexArray: " << count << L" doubles and their copy do not fit the address space";
        return Refuse(E_OUTOFMEMORY, text);
    }

    IRecordInfo* description = nullptr;
    HRESULT hr = FindSharedDescription(&description);
    if (FAILED(hr)) return PlatformFailure(hr, L"the description of the record Complex cannot be found");
    // The array takes its own reference to the description.
    OwnedArray target(SafeArrayCreateVectorEx(VT_RECORD, 0, records, description));
    if (target.Get() == nullptr) {
        Description text;
        text << L"ToComplexArray: no memory for an array of " << records << L" records";
        return Refuse(E_OUTOFMEMORY, text);
    }
    // The copy writes 16 bytes per element; the array must have made them so.
    if (target.Get()->cbElements != sizeof(::Complex)) {
        Description text;
        text << L"ToComplexArray: the record Complex is described with " << target.Get()->cbElements
             << L" bytes, not 16";
        return Refuse(TYPE_E_TYPEMISMATCH, text);
    }

    {
        ArrayData filling(target.Get());
        if (FAILED(filling.Result())) return PlatformFailure(filling.Result(), L"the new array cannot be locked");
        // Same layout on both sides: record i is doubles 2i and 2i + 1. A byte
        // copy also keeps every NaN's payload and signalling bit as it was.
        if (records != 0) std::memcpy(filling.Data(), source.Data(), size_t{records} * sizeof(::Complex));
        hr = filling.Unlock();
        if (FAILED(hr)) return PlatformFailure(hr, L"the new array cannot be unlocked");
    }

    // The platform marks a VARIANT it fails to clear as empty although it
    // released nothing (a locked array, for one, stays alive): put it back.
    const VARIANT previous = *result;
    hr = VariantClear(result);
    if (FAILED(hr)) {
        *result = previous;
        return PlatformFailure(hr, L"the output VARIANT cannot be cleared of its former value");
    }
    V_VT(result) = VT_ARRAY | VT_RECORD;
    V_ARRAY(result) = target.Detach();
    ClearError();
    return S_OK;  // the input is unlocked on the way out
}

}  // namespace cm
