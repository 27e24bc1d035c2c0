// The DLL in a prefix where the type library is not registered: every loading
// dispatch operation reports the load failure and loads nothing, and once the
// library is registered, in the same process, the next call loads it.
#include "DispatchTest.h"

using namespace dsptest;

TEST(DispatchLoad, FailsUntilTheLibraryIsRegistered) {
    ComPtr<ITypeLib> probe;
    const HRESULT unregistered = LoadRegTypeLib(LIBID_ComplexMathLib, 1, 0, LOCALE_USER_DEFAULT, probe.Put());
    ASSERT_TRUE(FAILED(unregistered)) << "the prefix must start with nothing registered";

    ComPtr<IComplexMath> math = cmtest::Server::Instance().Create();
    ASSERT_TRUE(math);
    ComPtr<IRecordInfo> record = ComplexRecordInfo();
    ASSERT_TRUE(record);

    UINT count = 0;
    EXPECT_EQ(math->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);

    // Each operation tries the load again, and reports its failure.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
        EXPECT_EQ(math->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info), unregistered);
        EXPECT_EQ(info, nullptr);

        LPOLESTR name = const_cast<LPOLESTR>(L"Add");
        DISPID id = 12345;
        EXPECT_EQ(math->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), unregistered);
        EXPECT_EQ(id, 12345);

        ::Complex a = {1, 2}, b = {3, 4};
        Args args{Arg::Record(&a, record.Get(), Passing::Record), Arg::Record(&b, record.Get(), Passing::Record)};
        VARIANT result;
        V_VT(&result) = VT_I4;
        V_I4(&result) = 4321;
        UINT argError = 99;
        EXPECT_EQ(math->Invoke(2, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, args.Params(), &result, nullptr,
                               &argError),
                  unregistered);
        EXPECT_EQ(V_VT(&result), VT_I4);
        EXPECT_EQ(argError, 99u);
    }

    TypeLibRegistration registration;
    ASSERT_HRESULT_SUCCEEDED(registration.Register());

    ::Complex a = {1, 2}, b = {3, 4};
    Args args{Arg::Record(&a, record.Get(), Passing::Record), Arg::Record(&b, record.Get(), Passing::Record)};
    Variant sum;
    ASSERT_EQ(math->Invoke(2, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, args.Params(), &sum.V, nullptr,
                           nullptr),
              S_OK);
    ::Complex value;
    ASSERT_TRUE(RecordResult(sum.V, value));
    EXPECT_TRUE(cmtest::SameComplex(value, 4, 6));

    // Loaded for good: unregistering does not take it away.
    registration.Unregister();
    LPOLESTR name = const_cast<LPOLESTR>(L"Divide");
    DISPID id = 0;
    EXPECT_EQ(math->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    EXPECT_EQ(id, 5);
    ComPtr<ITypeInfo> info;
    EXPECT_EQ(math->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.Put()), S_OK);
    EXPECT_TRUE(info);
}
