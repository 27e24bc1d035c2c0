// What the Calculator tests share: the Calculator from the DLL's exports,
// ComplexNumber values and their parts, and the thread's error object.
#pragma once

#include <windows.h>

#include <oaidl.h>

#include <string>

#include "DispatchTest.h"
#include "Server.h"

namespace calctest {

using cmtest::ComPtr;

inline ComPtr<ICalculator> CreateCalculator() {
    ComPtr<IClassFactory> factory;
    ComPtr<ICalculator> calculator;
    if (FAILED(cmtest::Server::Instance().GetClassObject(&CLSID_Calculator, &IID_IClassFactory, factory.PutVoid())))
        return calculator;
    factory->CreateInstance(nullptr, IID_ICalculator, calculator.PutVoid());
    return calculator;
}

// The parts of a ComplexNumber, read early-bound; false if it is none.
inline ::testing::AssertionResult PartsOf(IDispatch* value, ::Complex& parts) {
    if (value == nullptr) return ::testing::AssertionFailure() << "no object";
    ComPtr<IComplexNumber> number;
    if (FAILED(value->QueryInterface(IID_IComplexNumber, number.PutVoid())))
        return ::testing::AssertionFailure() << "not a ComplexNumber";
    if (FAILED(number->get_Re(&parts.Re)) || FAILED(number->get_Im(&parts.Im)))
        return ::testing::AssertionFailure() << "parts unreadable";
    return ::testing::AssertionSuccess();
}

inline std::wstring TextOf(IDispatch* value) {
    ComPtr<IComplexNumber> number;
    BSTR text = nullptr;
    if (FAILED(value->QueryInterface(IID_IComplexNumber, number.PutVoid())) || FAILED(number->get_Text(&text)))
        return L"<none>";
    std::wstring result(text, SysStringLen(text));
    SysFreeString(text);
    return result;
}

// The thread's error object, taken (and so cleared).
struct ThreadError {
    bool Present = false;
    std::wstring Description, Source;
    GUID Iid = {};
};

inline ThreadError TakeError() {
    ThreadError error;
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.Put()) != S_OK || !info) return error;
    error.Present = true;
    BSTR text = nullptr;
    if (SUCCEEDED(info->GetDescription(&text)) && text) error.Description.assign(text, SysStringLen(text));
    SysFreeString(text);
    text = nullptr;
    if (SUCCEEDED(info->GetSource(&text)) && text) error.Source.assign(text, SysStringLen(text));
    SysFreeString(text);
    info->GetGUID(&error.Iid);
    return error;
}

// A foreign error object on the thread, as an earlier failing call elsewhere leaves one.
inline void SetForeignError() {
    ComPtr<ICreateErrorInfo> create;
    ComPtr<IErrorInfo> info;
    if (FAILED(CreateErrorInfo(create.Put()))) return;
    create->SetDescription(const_cast<LPOLESTR>(L"stale description"));
    create->SetSource(const_cast<LPOLESTR>(L"Somebody.Else"));
    create->QueryInterface(IID_IErrorInfo, info.PutVoid());
    SetErrorInfo(0, info.Get());
}

inline std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

}  // namespace calctest
