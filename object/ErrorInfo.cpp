#include "ErrorInfo.h"

#include <oaidl.h>
#include <oleauto.h>

#include "AutomationHandles.h"

namespace cm {

HRESULT ReportError(HRESULT failure, REFIID iid, const wchar_t* progId,
                    const wchar_t* description) noexcept {
    ComRef<ICreateErrorInfo> create;
    ComRef<IErrorInfo> info;
    if (SUCCEEDED(CreateErrorInfo(create.Put())) &&
        SUCCEEDED(create->SetGUID(iid)) &&
        SUCCEEDED(create->SetSource(const_cast<LPOLESTR>(progId))) &&
        SUCCEEDED(create->SetDescription(const_cast<LPOLESTR>(description))) &&
        SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(info.Put())))) {
        SetErrorInfo(0, info.Get());
    } else {
        SetErrorInfo(0, nullptr);
    }
    return failure;
}

void ClearError() noexcept { SetErrorInfo(0, nullptr); }

}  // namespace cm
