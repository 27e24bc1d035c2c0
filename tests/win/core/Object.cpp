// The ComplexMath object's interfaces and reference counting through the
// DLL, and the table-driven lookup with tables of the test's own.
#include "com/InterfaceTable.h"
#include "Server.h"

using cmtest::ComPtr;

namespace {

// Checks the ComplexMath object obtained through the DLL, and separately cm::LookupInterface with
// hand-made tables. The fixture takes a reference for each test and keeps it in math_; if that
// fails, the fatal assertion in SetUp keeps the test body from running. The lookup tests need no
// DLL object: a Fake with two counting entry points shows which one was handed out, and
// routineCalls shows how many table routines ran on the way.
class ObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        math_ = cmtest::Server::Instance().Create();
        ASSERT_TRUE(math_);
    }
    ComPtr<IComplexMath> math_;
};

TEST_F(ObjectTest, InterfacesAndIdentity) {
    ComPtr<IUnknown> viaPrimary, viaErrorInfo, dispatch;
    ComPtr<ISupportErrorInfo> errorInfo;
    ASSERT_EQ(S_OK, math_->QueryInterface(IID_ISupportErrorInfo, errorInfo.PutVoid()));
    // The two interfaces are separate entry points into one object, so their addresses differ.
    // That makes the identity check below meaningful: both must still answer IUnknown with the
    // same pointer.
    EXPECT_NE(static_cast<void*>(errorInfo.Get()), static_cast<void*>(math_.Get()));
    ASSERT_EQ(S_OK, math_->QueryInterface(IID_IUnknown, viaPrimary.PutVoid()));
    ASSERT_EQ(S_OK, errorInfo->QueryInterface(IID_IUnknown, viaErrorInfo.PutVoid()));
    EXPECT_EQ(viaPrimary.Get(), viaErrorInfo.Get());
    ASSERT_EQ(S_OK, errorInfo->QueryInterface(IID_IDispatch, dispatch.PutVoid()));
    EXPECT_EQ(static_cast<void*>(dispatch.Get()), static_cast<void*>(math_.Get()));
    EXPECT_EQ(viaPrimary.Get(), static_cast<IUnknown*>(math_.Get())) << "the primary entry point is the identity";
}

TEST_F(ObjectTest, QueryInterfaceRefusals) {
    void* result = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, math_->QueryInterface(IID_IClassFactory, &result));
    EXPECT_EQ(nullptr, result);
    // IUnknown is an interface the object has, so only the null result pointer can cause this
    // refusal.
    EXPECT_EQ(E_POINTER, math_->QueryInterface(IID_IUnknown, nullptr));
}

TEST_F(ObjectTest, CountsAreTheModuleLockCount) {
    // The counts are compared with each other and not with fixed numbers, since other holders of
    // the module lock raise them too. If first is 2, second is 3 and the two releases return 2 and
    // 1.
    const ULONG first = math_->AddRef();
    const ULONG second = math_->AddRef();
    EXPECT_EQ(first + 1, second);
    EXPECT_EQ(second - 1, math_->Release());
    EXPECT_EQ(first - 1, math_->Release());
}

TEST_F(ObjectTest, StillWorksAfterTheCountReachesZero) {
    // Bring the count to zero by hand; the object must stay whole.
    IComplexMath* raw = math_.Detach();
    // Detach has handed the reference over to raw, so this Release is the only one for it and the
    // fixture does not release it again.
    ULONG count = raw->Release();
    // Compares two yes-or-no answers, so the check holds whether or not something else still locks
    // the module.
    EXPECT_EQ(cmtest::Server::Instance().CanUnloadNow() == S_OK, count == 0);
    ::Complex a{1, 2}, b{3, 4}, r{};
    EXPECT_EQ(S_OK, raw->Add(&a, &b, &r));
    EXPECT_TRUE(cmtest::SameComplex(r, 4, 6));
    ComPtr<IComplexMath> again;
    EXPECT_EQ(S_OK, raw->QueryInterface(IID_IComplexMath, again.PutVoid()));
    EXPECT_EQ(raw, again.Get());
}

TEST_F(ObjectTest, ErrorInfoSupport) {
    ComPtr<ISupportErrorInfo> errorInfo;
    ASSERT_EQ(S_OK, math_->QueryInterface(IID_ISupportErrorInfo, errorInfo.PutVoid()));
    EXPECT_EQ(S_OK, errorInfo->InterfaceSupportsErrorInfo(IID_IComplexMath));
    // The object itself answers to some of these, such as IUnknown and IDispatch, yet only
    // IComplexMath is reported as giving error information.
    for (const IID* other : {&IID_IUnknown, &IID_IDispatch, &IID_ISupportErrorInfo, &IID_IClassFactory}) {
        EXPECT_EQ(S_FALSE, errorInfo->InterfaceSupportsErrorInfo(*other));
    }
}

// A fake object with two entry points that count their AddRefs.
struct Counter : IUnknown {
    // Points at a counter in the owning Fake. A copied Fake would go on counting in the original,
    // so each one is built in place.
    int* count;
    explicit Counter(int* c) : count(c) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOTIMPL; }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++*count); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--*count); }
};
struct Fake {
    int firstCount = 0, secondCount = 0;
    Counter first{&firstCount};
    Counter second{&secondCount};
};

const IID IID_A = {0xa0000000, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
const IID IID_B = {0xb0000000, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}};
const IID IID_C = {0xc0000000, 0, 0, {0, 0, 0, 0, 0, 0, 0, 3}};

int routineCalls = 0;
// Here data is a byte offset from the start of the object to the entry point. The routine has to
// take the reference itself, because the caller of a successful lookup owns one.
HRESULT Answers(void* start, REFIID, void** result, DWORD_PTR data) {
    ++routineCalls;
    auto* unknown = reinterpret_cast<IUnknown*>(static_cast<BYTE*>(start) + data);
    unknown->AddRef();
    *result = unknown;
    return S_OK;
}
HRESULT Declines(void*, REFIID, void**, DWORD_PTR) { ++routineCalls; return S_FALSE; }
// The row's data carries the HRESULT to return; the cast narrows it back to its 32 bits.
HRESULT Fails(void*, REFIID, void**, DWORD_PTR data) { ++routineCalls; return static_cast<HRESULT>(data); }

// Used only to measure offsets. Fake contains objects with virtual functions, so it is not a
// standard-layout type and offsetof is not guaranteed to work on it.
const Fake layout;
const DWORD_PTR kFirst = reinterpret_cast<const BYTE*>(&layout.first) - reinterpret_cast<const BYTE*>(&layout);
const DWORD_PTR kSecond = reinterpret_cast<const BYTE*>(&layout.second) - reinterpret_cast<const BYTE*>(&layout);

TEST(LookupInterface, RoutineRows) {
    // Rows are tried from the top. In a row marked OffsetEntry the number is the offset of an
    // entry point; in the others it is passed to the routine as data. For IID_B the first Fails
    // row is call 1 and is passed over, Declines is call 2, and the second Fails row is call 3 and
    // ends the lookup with E_ACCESSDENIED.
    const cm::InterfaceTableEntry table[] = {
        {&IID_A, kFirst, cm::OffsetEntry},
        {nullptr, static_cast<DWORD_PTR>(E_FAIL), Fails},  // any interface: a failure only passes it on
        {&IID_B, 0, Declines},                             // matching, but declines with S_FALSE
        {&IID_B, static_cast<DWORD_PTR>(E_ACCESSDENIED), Fails},
        {&IID_C, kSecond, Answers},
        {&IID_C, kFirst, cm::OffsetEntry},  // never reached: the earlier row wins
        {nullptr, 0, nullptr},
    };
    struct {
        const IID* iid;
        HRESULT hr;
        int routines;
        int firstRefs, secondRefs;
    } cases[] = {
        {&IID_A, S_OK, 0, 1, 0},
        {&IID_IUnknown, S_OK, 0, 1, 0},        // the first row's entry point, its Iid not looked at
        {&IID_B, E_ACCESSDENIED, 3, 0, 0},     // the row-less failure, the decline, then the matching failure
        {&IID_C, S_OK, 2, 0, 1},               // the routine row answers before the later offset row
        {&IID_IDispatch, E_NOINTERFACE, 1, 0, 0},
    };
    for (const auto& c : cases) {
        // A new Fake and a zeroed call counter for each case keep the numbers those of a single
        // lookup.
        Fake fake;
        routineCalls = 0;
        void* result = reinterpret_cast<void*>(1);
        EXPECT_EQ(c.hr, cm::LookupInterface(&fake, table, *c.iid, &result));
        EXPECT_EQ(c.routines, routineCalls);
        EXPECT_EQ(c.firstRefs, fake.firstCount);
        EXPECT_EQ(c.secondRefs, fake.secondCount);
        if (c.hr == S_OK) {
            // Each successful case expects a reference on exactly one entry point, so firstRefs
            // also tells which address must come back.
            EXPECT_EQ(c.firstRefs ? static_cast<void*>(&fake.first) : static_cast<void*>(&fake.second), result);
        } else {
            EXPECT_EQ(nullptr, result);
        }
    }
}

TEST(LookupInterface, NullResultPointer) {
    const cm::InterfaceTableEntry table[] = {{&IID_A, 0, cm::OffsetEntry}, {nullptr, 0, nullptr}};
    Fake fake;
    EXPECT_EQ(E_POINTER, cm::LookupInterface(&fake, table, IID_A, nullptr));
    // A refused call must not take a reference, since the caller gets no pointer through which to
    // release it.
    EXPECT_EQ(0, fake.firstCount);
}

}  // namespace
