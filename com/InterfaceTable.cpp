/*
 * Answers an interface request by walking the table in order, so the first row that settles it
 * wins; IUnknown skips the walk.
 */
#include "InterfaceTable.h"

namespace cm {

HRESULT LookupInterface(void* start, const InterfaceTableEntry* table, REFIID iid, void** result) noexcept {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;

    DWORD_PTR offset = 0;
    if (SameGuid(iid, IID_IUnknown)) {
        offset = table[0].Data;
    } else {
        for (const InterfaceTableEntry* row = table;; ++row) {
            if (row->Routine == nullptr) return E_NOINTERFACE;
            if (row->Iid != nullptr && !SameGuid(*row->Iid, iid)) continue;
            if (row->Routine == OffsetEntry) {
                offset = row->Data;
                break;
            }
            const HRESULT hr = row->Routine(start, iid, result, row->Data);
            if (hr == S_OK) return S_OK;
            // Failure ends the search only in a row naming this interface; after a catch-all row's
            // failure, or S_FALSE from either kind, the walk continues.
            if (row->Iid != nullptr && FAILED(hr)) return hr;
        }
    }

    // Only offset rows and IUnknown get here, so a routine's pointer is not AddRef'd twice.
    auto* unknown = reinterpret_cast<IUnknown*>(static_cast<BYTE*>(start) + offset);
    unknown->AddRef();
    *result = unknown;
    return S_OK;
}

}  // namespace cm
