// Invoke with DISPPARAMS whose counts and arrays disagree, as a buggy caller
// sends them: refused with E_INVALIDARG for every member, those the
// platform's type information converts included, with nothing written. The
// arrays that are there end at a no-access page, so that a read of an element
// the counts claim but the caller does not own faults.
#include <cstring>

#include "DispatchTest.h"
#include "Guarded.h"

using namespace dsptest;

namespace {

TEST(DispatchParameters, DisagreeingCountsAreRefused) {
    cmtest::FailOnFaults();
    ComPtr<IComplexMath> math = cmtest::Server::Instance().Create();
    ASSERT_TRUE(math);
    cmtest::Guarded argument(sizeof(VARIANT)), name(sizeof(DISPID));
    ASSERT_TRUE(argument.Valid() && name.Valid());
    VARIANT* const rgvarg = static_cast<VARIANT*>(argument.Data());
    VariantInit(rgvarg);
    V_VT(rgvarg) = VT_R8;
    V_R8(rgvarg) = 2;
    DISPID* const named = static_cast<DISPID*>(name.Data());
    *named = 0;

    const struct {
        const char* What;
        DISPPARAMS Params;
    } cases[] = {
        {"arguments without an array", {nullptr, nullptr, 2, 0}},
        {"one argument without an array", {nullptr, nullptr, 1, 0}},
        {"a named argument without its id array", {rgvarg, nullptr, 1, 1}},
        {"more named arguments than arguments", {rgvarg, named, 1, 2}},
        {"named arguments and no arguments", {nullptr, named, 0, 1}},
    };
    // Every member, an id no member has, and the default member.
    for (DISPID id = 0; id <= 20; ++id) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.What << ", dispatch id " << id);
            DISPPARAMS params = c.Params;
            VARIANT result;
            V_VT(&result) = VT_I4;
            V_I4(&result) = 4321;
            EXCEPINFO exception;
            std::memset(&exception, 0x5A, sizeof exception);
            const EXCEPINFO exceptionBefore = exception;
            UINT argError = 99;
            EXPECT_EQ(math->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, &exception,
                                   &argError),
                      E_INVALIDARG);
            EXPECT_EQ(V_VT(&result), VT_I4);
            EXPECT_EQ(V_I4(&result), 4321);
            EXPECT_EQ(argError, 99u);
            EXPECT_EQ(std::memcmp(&exception, &exceptionBefore, sizeof exception), 0);
            EXPECT_EQ(std::memcmp(&params, &c.Params, sizeof params), 0);
            EXPECT_EQ(V_VT(rgvarg), VT_R8);
            EXPECT_EQ(*named, 0);
        }
    }
    // The same arrays with counts that agree still reach the member.
    DISPPARAMS agreeing = {rgvarg, nullptr, 1, 0};
    Variant result;
    EXPECT_EQ(math->Invoke(19, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &agreeing, &result.V, nullptr, nullptr),
              DISP_E_EXCEPTION)
        << "ToComplexArray of a double fails inside the method";
}

}  // namespace
