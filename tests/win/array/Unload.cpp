// The record description that ToComplexArray keeps for the process must not
// keep the DLL loaded, must go when the DLL goes, and must not be needed by the
// arrays already handed out. This program loads the DLL itself (never through
// cmtest::Server, which keeps it loaded) to see it unload.
#include <string>

#include "Server.h"

namespace {

using GetClassObjectFn = HRESULT(WINAPI*)(const CLSID*, const IID*, void**);
using CanUnloadNowFn = HRESULT(WINAPI*)();

TEST(ToComplexArrayAcrossUnloads, ResultsOutliveTheDllAndAReloadConvertsAgain) {
    const std::wstring path = cmtest::BesideProgram(L"ComplexMath.dll");
    ASSERT_EQ(GetModuleHandleW(path.c_str()), nullptr);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first load" : "loaded again");
        HMODULE dll = LoadLibraryW(path.c_str());
        ASSERT_NE(dll, nullptr);
        auto getClassObject =
            reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(GetProcAddress(dll, "DllGetClassObject")));
        auto canUnloadNow =
            reinterpret_cast<CanUnloadNowFn>(reinterpret_cast<void*>(GetProcAddress(dll, "DllCanUnloadNow")));
        ASSERT_NE(getClassObject, nullptr);
        ASSERT_NE(canUnloadNow, nullptr);

        VARIANT result;
        VariantInit(&result);
        {
            cmtest::ComPtr<IClassFactory> factory;
            cmtest::ComPtr<IComplexMath> math;
            ASSERT_EQ(getClassObject(&CLSID_ComplexMath, &IID_IClassFactory, factory.PutVoid()), S_OK);
            ASSERT_EQ(factory->CreateInstance(nullptr, IID_IComplexMath, math.PutVoid()), S_OK);
            VARIANT input;
            V_VT(&input) = VT_ARRAY | VT_R8;
            V_ARRAY(&input) = SafeArrayCreateVector(VT_R8, 0, 4);
            double* data = nullptr;
            SafeArrayAccessData(V_ARRAY(&input), reinterpret_cast<void**>(&data));
            for (int i = 0; i < 4; ++i) data[i] = i + 1;
            SafeArrayUnaccessData(V_ARRAY(&input));
            EXPECT_EQ(math->ToComplexArray(input, &result), S_OK);
            VariantClear(&input);
        }
        EXPECT_EQ(canUnloadNow(), S_OK);
        FreeLibrary(dll);
        EXPECT_EQ(GetModuleHandleW(path.c_str()), nullptr) << "the DLL stays loaded";

        // The result still describes and reads itself.
        ASSERT_EQ(V_VT(&result), VT_ARRAY | VT_RECORD);
        cmtest::ComPtr<IRecordInfo> info;
        ASSERT_EQ(SafeArrayGetRecordInfo(V_ARRAY(&result), info.Put()), S_OK);
        // The DLL gave its own reference back when it went: only the array's
        // and this test's are left (the platform's count, read as it reports it).
        info->AddRef();
        EXPECT_EQ(info->Release(), 2u);
        BSTR name = nullptr;
        EXPECT_EQ(info->GetName(&name), S_OK);
        EXPECT_STREQ(name, L"Complex");
        SysFreeString(name);
        VARIANT im;
        VariantInit(&im);
        EXPECT_EQ(info->GetField(static_cast<char*>(V_ARRAY(&result)->pvData) + 16, L"Im", &im), S_OK);
        EXPECT_EQ(V_VT(&im), VT_R8);
        EXPECT_EQ(V_R8(&im), 4.0);
        info.Reset();
        EXPECT_EQ(VariantClear(&result), S_OK);
    }
}

}  // namespace
