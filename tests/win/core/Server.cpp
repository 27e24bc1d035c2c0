// The class object and the lock count through the DLL's exports.
#include "Server.h"

using cmtest::ComPtr;

namespace {

// Tests the DLL from outside, through its class-object and can-unload exports and the interfaces
// they lead to. The object's reference count is the module's lock count, so LockCount can read it
// with an AddRef and Release pair. Most checks take such a reading as a base and compare later
// readings with it. All tests share one loaded server, so each must leave the count as it found
// it: the first and the last expect the server to be unloadable.
cmtest::Server& Dll() { return cmtest::Server::Instance(); }

// The module's lock count, read through the object's AddRef and Release
// (which move it), not counting the reference used to read it.
LONG LockCount(IComplexMath* math) {
    // If the caller's reference is the only lock, AddRef returns 2 and the result is 0. One more
    // lock elsewhere gives 3 and 1.
    const LONG withProbe = static_cast<LONG>(math->AddRef());
    math->Release();
    return withProbe - 2;  // less the probe and the caller's own reference
}

ComPtr<IClassFactory> Factory() {
    ComPtr<IClassFactory> factory;
    // A fatal assertion cannot be used in a function that returns a value, so a failure is
    // recorded here and the pointer is returned regardless.
    EXPECT_EQ(S_OK, Dll().GetClassObject(&CLSID_ComplexMath, &IID_IClassFactory, factory.PutVoid()));
    return factory;
}

// Runs first in this process: nothing has been handed out yet.
TEST(ClassObject, UnloadableWhileOnlyTheTableHoldsIt) {
    EXPECT_EQ(S_OK, Dll().CanUnloadNow());
    // A raw pointer lets the test check what the final Release returns.
    IClassFactory* factory = nullptr;
    ASSERT_EQ(S_OK, Dll().GetClassObject(&CLSID_ComplexMath, &IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    // The client's reference locks the module; the one held by the table does not, as the check
    // after the Release shows.
    EXPECT_EQ(S_FALSE, Dll().CanUnloadNow());
    EXPECT_EQ(1u, factory->Release()) << "the class table keeps its own reference";
    EXPECT_EQ(S_OK, Dll().CanUnloadNow());
}

TEST(ClassObject, OneClassObjectOneObject) {
    ComPtr<IClassFactory> first = Factory(), second = Factory();
    EXPECT_EQ(first.Get(), second.Get());
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(S_OK, first->QueryInterface(IID_IUnknown, unknown.PutVoid()));
    EXPECT_EQ(static_cast<IUnknown*>(first.Get()), unknown.Get());
    void* result = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, first->QueryInterface(IID_IComplexMath, &result));
    EXPECT_EQ(nullptr, result);

    ComPtr<IComplexMath> a, b;
    ASSERT_EQ(S_OK, first->CreateInstance(nullptr, IID_IComplexMath, a.PutVoid()));
    ASSERT_EQ(S_OK, second->CreateInstance(nullptr, IID_IComplexMath, b.PutVoid()));
    // Creation hands out the same object each time, whichever factory pointer is used.
    EXPECT_EQ(a.Get(), b.Get());
    ComPtr<IUnknown> ua, ub;
    a->QueryInterface(IID_IUnknown, ua.PutVoid());
    b->QueryInterface(IID_IUnknown, ub.PutVoid());
    EXPECT_EQ(ua.Get(), ub.Get());
}

TEST(ClassObject, CountingRule) {
    ComPtr<IComplexMath> math = Dll().Create();
    ASSERT_TRUE(math);
    // Read before any client holds the class object, so the lock that the first client adds shows
    // up as base + 1.
    const LONG base = LockCount(math.Get());
    ComPtr<IClassFactory> first = Factory();  // table + one client
    EXPECT_EQ(base + 1, LockCount(math.Get()));
    ComPtr<IClassFactory> second = Factory();  // table + two clients
    EXPECT_EQ(base + 1, LockCount(math.Get())) << "the class object locks the module once";
    // The class object counts its own references: one for the table, two for the clients and this
    // one make 4.
    EXPECT_EQ(4u, first->AddRef());
    EXPECT_EQ(3u, first->Release());
    second.Reset();
    EXPECT_EQ(base + 1, LockCount(math.Get()));
    // The last client leaves, the class object's count falls back to the table's 1, and its single
    // module lock goes with it.
    first.Reset();
    EXPECT_EQ(base, LockCount(math.Get()));
}

TEST(ClassObject, LockServerMovesTheCountByOne) {
    ComPtr<IComplexMath> math = Dll().Create();
    ComPtr<IClassFactory> factory = Factory();
    // Taken after Factory(), so the lock held by the class object is already part of the base.
    const LONG base = LockCount(math.Get());
    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    EXPECT_EQ(S_OK, factory->LockServer(FALSE));
    EXPECT_EQ(base + 1, LockCount(math.Get()));
    EXPECT_EQ(S_OK, factory->LockServer(FALSE));
    EXPECT_EQ(base, LockCount(math.Get()));
}

TEST(ClassObject, CreateInstance) {
    ComPtr<IComplexMath> math = Dll().Create();
    ComPtr<IClassFactory> factory = Factory();
    const LONG base = LockCount(math.Get());

    void* result = reinterpret_cast<void*>(1);
    // A non-null outer object asks for aggregation. The refusal must clear the result and, as the
    // count check shows, leave no reference behind.
    EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(math.Get(), IID_IUnknown, &result));
    EXPECT_EQ(nullptr, result);
    EXPECT_EQ(base, LockCount(math.Get()));
    EXPECT_EQ(E_POINTER, factory->CreateInstance(nullptr, IID_IUnknown, nullptr));
    result = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, factory->CreateInstance(nullptr, IID_IClassFactory, &result));
    EXPECT_EQ(nullptr, result);

    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IDispatch, dispatch.PutVoid()));
    EXPECT_EQ(static_cast<void*>(dispatch.Get()), static_cast<void*>(math.Get())) << "the primary entry point";
    // The new pointer is a counted reference to the shared object, so it moves the module count by
    // one.
    EXPECT_EQ(base + 1, LockCount(math.Get()));
}

TEST(GetClassObject, Refusals) {
    const CLSID unknownClass = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    void* result = reinterpret_cast<void*>(1);
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, Dll().GetClassObject(&unknownClass, &IID_IClassFactory, &result));
    EXPECT_EQ(nullptr, result);
    EXPECT_EQ(E_POINTER, Dll().GetClassObject(&CLSID_ComplexMath, &IID_IClassFactory, nullptr));
    // A null class id or interface id is refused and nothing is written.
    result = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_POINTER, Dll().GetClassObject(nullptr, &IID_IClassFactory, &result));
    EXPECT_EQ(E_POINTER, Dll().GetClassObject(&CLSID_ComplexMath, nullptr, &result));
    // Unlike the unknown class above, which sets the result to null, these refusals leave the
    // start value in place.
    EXPECT_EQ(reinterpret_cast<void*>(1), result);
    // An interface the class object lacks; the class object stays cached.
    result = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, Dll().GetClassObject(&CLSID_ComplexMath, &IID_IComplexMath, &result));
    EXPECT_EQ(nullptr, result);
    EXPECT_TRUE(Factory());
}

TEST(LockCount, SurplusReleasesKeepTheServerLoaded) {
    ComPtr<IComplexMath> math = Dll().Create();
    ComPtr<IClassFactory> factory = Factory();
    const LONG base = LockCount(math.Get());
    // The full count is base + 1, because LockCount leaves out the reference held by math. After
    // base + 3 unlocks it is -2, whatever the base was.
    for (LONG i = 0; i < base + 3; ++i) factory->LockServer(FALSE);
    EXPECT_EQ(S_FALSE, Dll().CanUnloadNow()) << "a count below zero is not zero";
    // Undoes the surplus exactly, so that the releases at the end of the test bring the count back
    // to where it began.
    for (LONG i = 0; i < base + 3; ++i) factory->LockServer(TRUE);
    EXPECT_EQ(base, LockCount(math.Get()));
}

DWORD WINAPI AddRefReleasePairs(void* param) {
    auto* math = static_cast<IComplexMath*>(param);
    // Each pair adds nothing in the end, so an update lost between threads would leave the final
    // count wrong.
    for (int i = 0; i < 20000; ++i) {
        math->AddRef();
        math->Release();
    }
    return 0;
}

TEST(LockCount, ConcurrentPairsBalance) {
    // Detached so that the last reference can be dropped by hand before the final check.
    IComplexMath* math = Dll().Create().Detach();
    ASSERT_NE(nullptr, math);
    HANDLE threads[16];
    for (HANDLE& t : threads) t = CreateThread(nullptr, 0, AddRefReleasePairs, math, 0, nullptr);
    WaitForMultipleObjects(16, threads, TRUE, INFINITE);
    for (HANDLE t : threads) CloseHandle(t);
    EXPECT_EQ(S_FALSE, Dll().CanUnloadNow());
    math->Release();
    // Unloadable means exactly zero, so all 16 times 20000 pairs must have balanced.
    EXPECT_EQ(S_OK, Dll().CanUnloadNow());
}

}  // namespace
