// The server module with a class table of the test's own: exit routines,
// start/stop hooks, and class-object lookup, creation and caching.
#include <string>
#include <vector>

#include "Server.h"
#include "com/InterfaceTable.h"
#include "module/Module.h"

namespace {

// Runs the module's start, stop, exit-routine and class-lookup calls against a local class table
// and a fake class object. The globals act as probes: events records the order in which hooks and
// exit routines run, creations counts calls to the creation routine, and factory.refs shows who
// still holds the class object. The tests share these globals and the table, so each resets what
// it reads, gives back the references it took and ends with StopModule.
std::vector<std::string> events;

void Hook(bool starting) { events.push_back(starting ? "start" : "stop"); }
void OtherHook(bool starting) { events.push_back(starting ? "start2" : "stop2"); }
HRESULT NoRegistration(BOOL) { return S_OK; }
const cm::CategoryEntry* NoCategories() { return nullptr; }

// A class object that counts its references; it can be made to fail creation.
struct FakeFactory : IClassFactory {
    // Starts at zero rather than one because the object is static and Release never deletes it.
    // Zero therefore means that nobody holds it.
    LONG refs = 0;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** result) override {
        if (!cm::SameGuid(iid, IID_IUnknown) && !cm::SameGuid(iid, IID_IClassFactory)) {
            *result = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *result = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs)); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(InterlockedDecrement(&refs)); }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

FakeFactory factory;
int creations = 0;
HRESULT creationResult = S_OK;

// The call is counted before the failure check, so failed attempts show up in creations as well.
// On success QueryInterface takes the reference that the requester receives.
HRESULT Create(REFIID iid, void** result) {
    ++creations;
    if (FAILED(creationResult)) return creationResult;
    return factory.QueryInterface(iid, result);
}

const CLSID kClass = {0x11111111, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
const CLSID kNoCreator = {0x22222222, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}};

// Row order matters: the hooks are expected in this order, and the tests reach the kClass row as
// table[1]. No length is passed with the table, so the all-null row has to mark its end.
cm::ClassTableRow table[] = {
    {&kNoCreator, NoRegistration, nullptr, nullptr, nullptr, NoCategories, Hook},
    {&kClass, NoRegistration, Create, nullptr, nullptr, NoCategories, OtherHook},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

void Record(DWORD_PTR data) { events.push_back("exit " + std::to_string(data)); }

TEST(Module, LifecycleExitRoutinesAndHooks) {
    events.clear();
    ASSERT_EQ(S_OK, cm::StartModule(table, GetModuleHandleW(nullptr)));
    EXPECT_EQ((std::vector<std::string>{"start", "start2"}), events);
    EXPECT_EQ(GetModuleHandleW(nullptr), cm::Module.ModuleHandle);
    EXPECT_EQ(cm::Module.ModuleHandle, cm::Module.TypeLibModule);
    EXPECT_EQ(0, cm::Module.LockCount);

    EXPECT_EQ(S_OK, cm::AddExitRoutine(Record, 1));
    EXPECT_EQ(S_OK, cm::AddExitRoutine(Record, 2));
    EXPECT_EQ(S_OK, cm::AddExitRoutine(Record, 2));  // twice: runs twice

    IUnknown* cached = nullptr;
    ASSERT_EQ(S_OK, cm::FindClassObject(&kClass, &IID_IClassFactory, reinterpret_cast<void**>(&cached)));
    cached->Release();
    // The lookup leaves two references, the table's and the caller's. The Release above drops the
    // caller's.
    EXPECT_EQ(1, factory.refs) << "the table keeps one reference";

    events.clear();
    ASSERT_EQ(S_OK, cm::StopModule());
    // The stop hooks run first, in table order. The exit routines follow in reverse order of
    // registration, so 1, 2, 2 comes back as 2, 2, 1.
    EXPECT_EQ((std::vector<std::string>{"stop", "stop2", "exit 2", "exit 2", "exit 1"}), events);
    EXPECT_EQ(0, factory.refs) << "tear-down releases the cached class object";
    EXPECT_EQ(nullptr, table[1].ClassObject);
    EXPECT_EQ(nullptr, cm::Module.ExitRoutines);
}

TEST(Module, FindClassObject) {
    cm::StartModule(table, GetModuleHandleW(nullptr));
    creations = 0;
    // A non-null start value makes the later null checks prove that a refused lookup really writes
    // null.
    void* result = reinterpret_cast<void*>(1);

    // A row without a creation routine is never found.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, cm::FindClassObject(&kNoCreator, &IID_IClassFactory, &result));
    EXPECT_EQ(nullptr, result);

    // A failed creation leaves nothing cached; the next request tries again.
    creationResult = E_OUTOFMEMORY;
    EXPECT_EQ(E_OUTOFMEMORY, cm::FindClassObject(&kClass, &IID_IClassFactory, &result));
    EXPECT_EQ(nullptr, table[1].ClassObject);
    creationResult = S_OK;

    // An interface the class object lacks still creates and caches it.
    EXPECT_EQ(E_NOINTERFACE, cm::FindClassObject(&kClass, &IID_IDispatch, &result));
    EXPECT_EQ(nullptr, result);
    EXPECT_EQ(static_cast<IUnknown*>(&factory), table[1].ClassObject);
    EXPECT_EQ(S_OK, cm::FindClassObject(&kClass, &IID_IClassFactory, &result));
    EXPECT_EQ(static_cast<void*>(&factory), result);
    // One creation is the attempt that ran out of memory, the other the request for IDispatch. The
    // kNoCreator row has no routine to call, and the last request is served from the cache.
    EXPECT_EQ(2, creations);
    // Returns the reference from the one successful lookup, leaving the table's for StopModule.
    factory.Release();
    cm::StopModule();
}

TEST(Module, LockAndUnlockReturnTheNewCount) {
    cm::StartModule(table, GetModuleHandleW(nullptr));
    EXPECT_EQ(1, cm::Lock());
    EXPECT_EQ(2, cm::Lock());
    EXPECT_EQ(1, cm::Unlock());
    EXPECT_EQ(0, cm::Unlock());
    // The count is not held at zero: a surplus unlock goes negative.
    EXPECT_EQ(-1, cm::Unlock());
    cm::StopModule();
}

}  // namespace
