// Memory that ends at a no-access page: a read one byte past the end faults
// at once instead of quietly reading whatever lies there.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdio>

namespace cmtest {

inline LONG WINAPI ReportFault(EXCEPTION_POINTERS* fault) {
    const EXCEPTION_RECORD* record = fault->ExceptionRecord;
    std::fprintf(stderr, "fault 0x%08lx at %p", record->ExceptionCode, record->ExceptionAddress);
    if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2)
        std::fprintf(stderr, ", %s address %p", record->ExceptionInformation[0] ? "writing" : "reading",
                     reinterpret_cast<void*>(record->ExceptionInformation[1]));
    std::fprintf(stderr, "\n");
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_CONTINUE_SEARCH;
}

// A fault (a read past guarded memory, say) ends the test program at once
// with exit code 3 and a line saying where, instead of leaving the platform's
// crash handling to wait for a debugger.
inline void FailOnFaults() {
    SetUnhandledExceptionFilter(ReportFault);
}

class Guarded {
public:
    // `bytes` of memory, the last of them right before the no-access page.
    explicit Guarded(size_t bytes) : bytes_(bytes) {
        SYSTEM_INFO system;
        GetSystemInfo(&system);
        const size_t page = system.dwPageSize;
        const size_t dataPages = (bytes + page - 1) / page;
        size_ = (dataPages + 1) * page;
        base_ = static_cast<char*>(VirtualAlloc(nullptr, size_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        if (base_ == nullptr) return;
        DWORD old = 0;
        if (!VirtualProtect(base_ + dataPages * page, page, PAGE_NOACCESS, &old)) {
            VirtualFree(base_, 0, MEM_RELEASE);
            base_ = nullptr;
            return;
        }
        data_ = base_ + dataPages * page - bytes;
    }
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;
    ~Guarded() {
        if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
    }

    bool Valid() const { return data_ != nullptr; }
    void* Data() const { return data_; }
    size_t Size() const { return bytes_; }

private:
    size_t bytes_;
    size_t size_ = 0;
    char* base_ = nullptr;
    char* data_ = nullptr;
};

}  // namespace cmtest
