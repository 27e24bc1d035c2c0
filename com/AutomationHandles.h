// Owners for what the Automation runtime hands out: each gives its handle
// back on every path out of a function, so an early return leaks nothing.
#pragma once

#include <windows.h>

#include <oaidl.h>

namespace cm {

// One counted reference to an interface.
template <typename T>
class ComRef {
public:
    ComRef() noexcept = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() { Reset(); }

    T* Get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T** Put() noexcept {
        Reset();
        return &p_;
    }
    T* Detach() noexcept {
        T* p = p_;
        p_ = nullptr;
        return p;
    }
    void Reset() noexcept {
        if (p_ != nullptr) p_->Release();
        p_ = nullptr;
    }

private:
    T* p_ = nullptr;
};

// An array's data, locked (SafeArrayAccessData) until Unlock or the end of
// the scope; while locked the platform refuses to resize or destroy it.
class ArrayData {
public:
    explicit ArrayData(SAFEARRAY* array) noexcept : result_(SafeArrayAccessData(array, &data_)) {
        if (SUCCEEDED(result_)) array_ = array;
    }
    ArrayData(const ArrayData&) = delete;
    ArrayData& operator=(const ArrayData&) = delete;
    ~ArrayData() { Unlock(); }

    HRESULT Result() const noexcept { return result_; }
    void* Data() const noexcept { return data_; }
    HRESULT Unlock() noexcept {
        if (array_ == nullptr) return S_OK;
        SAFEARRAY* array = array_;
        array_ = nullptr;
        return SafeArrayUnaccessData(array);
    }

private:
    SAFEARRAY* array_ = nullptr;
    void* data_ = nullptr;
    HRESULT result_;
};

// An array this code created and has not handed to anyone yet.
class OwnedArray {
public:
    explicit OwnedArray(SAFEARRAY* array) noexcept : array_(array) {}
    OwnedArray(const OwnedArray&) = delete;
    OwnedArray& operator=(const OwnedArray&) = delete;
    ~OwnedArray() {
        if (array_ != nullptr) SafeArrayDestroy(array_);
    }

    SAFEARRAY* Get() const noexcept { return array_; }
    SAFEARRAY* Detach() noexcept {
        SAFEARRAY* array = array_;
        array_ = nullptr;
        return array;
    }

private:
    SAFEARRAY* array_ = nullptr;
};

}  // namespace cm
