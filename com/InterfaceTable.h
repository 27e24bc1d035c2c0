// Table-driven QueryInterface: constant rows of (interface, data, routine).
#pragma once

#include <windows.h>

#include <cstring>

namespace cm {

// A routine row answers by calling this; on S_OK it has stored an
// interface pointer that it already AddRef'd.
using InterfaceRoutine = HRESULT (*)(void* start, REFIID iid, void** result, DWORD_PTR data);

struct InterfaceTableEntry {
    const IID* Iid;            // null: the row applies to every interface
    DWORD_PTR Data;            // offset row: bytes from the object's start; routine row: the routine's data
    InterfaceRoutine Routine;  // null ends the table; OffsetEntry marks an offset row
};

// The marker of an offset row.
inline const InterfaceRoutine OffsetEntry = reinterpret_cast<InterfaceRoutine>(static_cast<UINT_PTR>(1));

// IUnknown is answered by the first row, which must be an offset row: its
// entry point is the object's identity.
HRESULT LookupInterface(void* start, const InterfaceTableEntry* table, REFIID iid, void** result) noexcept;

inline bool SameGuid(const GUID& a, const GUID& b) noexcept {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

}  // namespace cm
