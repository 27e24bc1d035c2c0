// What the Windows tests share: the DLL loaded as a client loads it, a small
// interface-pointer holder, and the bit-exact comparator.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "ComplexMath_h.h"

namespace cmtest {

// The x87 control word's precision field: 24, 53 or 64 bits.
void SetX87Precision(int bits);
unsigned short X87ControlWord();

template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : p_(other.Detach()) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            Reset();
            p_ = other.Detach();
        }
        return *this;
    }
    ~ComPtr() { Reset(); }
    T* operator->() const { return p_; }
    T* Get() const { return p_; }
    T** Put() { Reset(); return &p_; }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }
    T* Detach() { T* p = p_; p_ = nullptr; return p; }
    void Reset() { if (p_) { p_->Release(); p_ = nullptr; } }
    explicit operator bool() const { return p_ != nullptr; }
private:
    T* p_ = nullptr;
};

// The DLL next to the test program, through its exports only.
class Server {
public:
    using GetClassObjectFn = HRESULT(WINAPI*)(const CLSID*, const IID*, void**);
    using CanUnloadNowFn = HRESULT(WINAPI*)();

    static Server& Instance();  // loaded once per process, never freed

    HMODULE Module() const { return module_; }
    HRESULT GetClassObject(const CLSID* clsid, const IID* iid, void** result) const {
        return getClassObject_(clsid, iid, result);
    }
    HRESULT CanUnloadNow() const { return canUnloadNow_(); }
    // The object through DllGetClassObject and CreateInstance.
    ComPtr<IComplexMath> Create() const;

private:
    Server();
    HMODULE module_ = nullptr;
    GetClassObjectFn getClassObject_ = nullptr;
    CanUnloadNowFn canUnloadNow_ = nullptr;
};

// The full path of a file next to the test program.
std::wstring BesideProgram(const wchar_t* name);

// Bit-exact: any NaN matches any NaN, +0 differs from -0.
inline bool SameValue(double a, double b) {
    if (a != a || b != b) return a != a && b != b;
    uint64_t x, y;
    std::memcpy(&x, &a, 8);
    std::memcpy(&y, &b, 8);
    return x == y;
}

inline ::testing::AssertionResult SameComplex(const ::Complex& got, double re, double im) {
    if (SameValue(got.Re, re) && SameValue(got.Im, im)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.Re << ", " << got.Im << ") expected (" << re << ", "
                                         << im << ")";
}

}  // namespace cmtest
