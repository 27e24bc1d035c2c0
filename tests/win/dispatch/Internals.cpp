// The type-information holder seen from inside: this program compiles the
// object and the real server module in, drives StartModule and StopModule
// itself, and watches the holder's platform calls. LoadRegTypeLib and
// SysFreeString are counted through this program's own import slots; the
// loaded type information is wrapped in a counting forwarder. Nothing in the
// DLL is built for testing.
//
// The tests run in the order written: the first needs a holder that was never
// loaded; the tear-down test restarts the module when it is done.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "DispatchTest.h"
#include "module/Module.h"
#include "records/ComplexMathObject.h"
#include "records/MemberPlans.h"

using namespace dsptest;

namespace {

// Passed to StartModule in SetUp and again after the tear-down test. The single all-null row is
// the whole table, so this program brings no classes of its own.
cm::ClassTableRow NoClasses[] = {{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
// One static object serves the whole run. The tests call its methods directly, and those calls
// load and use the same holder that Holder refers to, so a test can act through Object and then
// read the effect in Holder's fields.
cm::ComplexMathObject Object;
cm::TypeInfoCache& Holder = cm::ComplexMathTypeInfo;

// --- This program's import slots -------------------------------------------

void** ImportSlot(const char* dll, const char* function) {
    // Asking for the module of a null name gives the executable itself, so the slot found belongs
    // to this program. Calls that another DLL makes to the same function go through that DLL's own
    // slots and are not seen. The offsets in the headers are relative to this base, hence the
    // repeated additions.
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // The descriptor array has no stored length here; an entry with a zero Name ends it.
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name != 0; ++d) {
        // DLL names in an import table may be spelled in either case, so this comparison ignores
        // case, while the function name further down must match exactly.
        if (lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), dll) != 0) continue;
        // Once the program is loaded, the FirstThunk array holds function addresses, so the names
        // are read from the parallel OriginalFirstThunk array where there is one. Both pointers
        // advance together: the third name belongs to the third slot.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk
                                                                                         : d->FirstThunk));
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal has no name, and its value must not be used as an offset to
            // one. A function imported that way is not found by this search.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    // Null means no matching named import. Redirect passes the null on without writing anything,
    // and the assertions in SetUp then fail.
    return nullptr;
}

// Swaps one import slot and returns the address it held. The new function is live as soon as the
// slot is written, before the caller has stored the returned address. A call arriving in between
// would go through a null Real pointer, so redirect before other threads run.
template <typename F>
F Redirect(const char* dll, const char* function, F replacement) {
    void** slot = ImportSlot(dll, function);
    if (slot == nullptr) return nullptr;
    DWORD protection;
    // Import slots may lie in read-only memory, so the page is opened for the one write and then
    // given back its former protection.
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection);
    F original = reinterpret_cast<F>(*slot);
    *slot = reinterpret_cast<void*>(replacement);
    // VirtualProtect fails if its last argument is null, so the variable is reused to receive a
    // value nobody needs.
    VirtualProtect(slot, sizeof *slot, protection, &protection);
    return original;
}

using LoadRegTypeLibFn = HRESULT(WINAPI*)(REFGUID, WORD, WORD, LCID, ITypeLib**);
using SysFreeStringFn = void(WINAPI*)(BSTR);
LoadRegTypeLibFn RealLoadRegTypeLib;
SysFreeStringFn RealSysFreeString;
// Atomic because the first test lets sixteen threads reach the load together.
std::atomic<int> LoadRegTypeLibCalls{0};
// Keeps Freed, which has no lock, out of reach of ordinary frees. The tear-down test turns it on
// just around the calls it watches, when no other test thread is running.
std::atomic<bool> RecordingFrees{false};
std::vector<BSTR> Freed;  // appended by one thread only: the one in StopModule

// Counts attempts, including failing ones, because the counter moves before the real call is made.
HRESULT WINAPI CountingLoadRegTypeLib(REFGUID library, WORD major, WORD minor, LCID locale, ITypeLib** result) {
    ++LoadRegTypeLibCalls;
    return RealLoadRegTypeLib(library, major, minor, locale, result);
}

void WINAPI RecordingSysFreeString(BSTR text) {
    // Freeing a null string is legal and does nothing, so it is not recorded; otherwise the check
    // that a second release frees nothing could fail on a harmless call. The recorded pointers are
    // dead after the next line and may be compared but not read.
    if (RecordingFrees && text != nullptr) Freed.push_back(text);
    RealSysFreeString(text);
}

// --- The loaded type information, counted ----------------------------------

class CountingTypeInfo final : public ITypeInfo {
public:
    // Owned: it carries the reference that the holder had before Instrumented ran, and it is given
    // up when Refs falls to zero. After that the forwarding methods must not be called until
    // Instrumented has set it again.
    ITypeInfo* Inner = nullptr;
    std::atomic<LONG> Refs{0};
    // The three counters are not reset between tests, so a test notes the value before an action
    // and checks the difference.
    std::atomic<int> Releases{0};
    std::atomic<int> NameLookups{0};
    std::atomic<int> Invokes{0};

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** result) override {
        // ITypeInfo2 is refused on purpose of the count: passing the request to Inner would hand
        // out a pointer that bypasses this object. For the same reason the first test asks for
        // ITypeInfo2 before the forwarder is in place.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ITypeInfo)) {
            *result = static_cast<ITypeInfo*>(this);
            AddRef();
            return S_OK;
        }
        *result = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++Refs); }
    // Never deleted: the counters outlive the last reference.
    ULONG STDMETHODCALLTYPE Release() override {
        ++Releases;
        const LONG left = --Refs;
        // The last release gives back the real type information. Clearing Inner makes a later use
        // fail at once rather than touch a released object.
        if (left == 0) {
            Inner->Release();
            Inner = nullptr;
        }
        return static_cast<ULONG>(left);
    }
    // From here on, methods without a counter pass their arguments through unchanged. Objects they
    // return, such as a referenced type or the containing library, are the platform's own and are
    // not wrapped.
    HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** a) override { return Inner->GetTypeAttr(a); }
    HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** c) override { return Inner->GetTypeComp(c); }
    HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT i, FUNCDESC** f) override { return Inner->GetFuncDesc(i, f); }
    HRESULT STDMETHODCALLTYPE GetVarDesc(UINT i, VARDESC** v) override { return Inner->GetVarDesc(i, v); }
    HRESULT STDMETHODCALLTYPE GetNames(MEMBERID m, BSTR* n, UINT max, UINT* count) override {
        return Inner->GetNames(m, n, max, count);
    }
    HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT i, HREFTYPE* r) override {
        return Inner->GetRefTypeOfImplType(i, r);
    }
    HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT i, INT* f) override { return Inner->GetImplTypeFlags(i, f); }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override {
        // Counts requests, not names: asking for three names in one call adds one.
        ++NameLookups;
        return Inner->GetIDsOfNames(names, count, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(PVOID instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* exception, UINT* argError) override {
        // Counted before the platform answers, so a call that it refuses counts as well.
        ++Invokes;
        return Inner->Invoke(instance, id, flags, params, result, exception, argError);
    }
    HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID m, BSTR* n, BSTR* d, DWORD* c, BSTR* f) override {
        return Inner->GetDocumentation(m, n, d, c, f);
    }
    HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID m, INVOKEKIND k, BSTR* d, BSTR* n, WORD* o) override {
        return Inner->GetDllEntry(m, k, d, n, o);
    }
    HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE r, ITypeInfo** t) override {
        return Inner->GetRefTypeInfo(r, t);
    }
    HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID m, INVOKEKIND k, PVOID* p) override {
        return Inner->AddressOfMember(m, k, p);
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* o, REFIID i, PVOID* p) override {
        return Inner->CreateInstance(o, i, p);
    }
    HRESULT STDMETHODCALLTYPE GetMops(MEMBERID m, BSTR* b) override { return Inner->GetMops(m, b); }
    HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib** l, UINT* i) override {
        return Inner->GetContainingTypeLib(l, i);
    }
    // The three descriptor releases must go to Inner, since Inner allocated the structures that
    // the Get methods returned.
    void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* a) override { Inner->ReleaseTypeAttr(a); }
    void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC* f) override { Inner->ReleaseFuncDesc(f); }
    void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC* v) override { Inner->ReleaseVarDesc(v); }
};

// Static, so the holder's pointer stays valid from one test to the next; the forwarder remains in
// place until the module is stopped.
CountingTypeInfo Counting;

// Puts the forwarder in the holder's place; it takes over the holder's reference.
CountingTypeInfo& Instrumented() {
    // Calling this twice must change nothing. Without the test, the second call would make
    // Counting its own Inner, and every forwarded call would recurse without end. The holder must
    // already be loaded, or Inner would become null.
    if (Holder.TypeInfo != &Counting) {
        Counting.Inner = Holder.TypeInfo;
        // One reference stands for the holder's. The real object's count is left alone, because
        // its existing reference simply moves from the holder to Inner.
        Counting.Refs = 1;
        Holder.TypeInfo = &Counting;
    }
    return Counting;
}

HRESULT EnsureLoaded() {
    // The load happens as a side effect of GetTypeInfo. The reference it returns is dropped when
    // info goes out of scope, which leaves the holder's as the one remaining; the tear-down test
    // depends on that. Calling this first also lets a test run without the ones before it.
    ComPtr<ITypeInfo> info;
    return Object.GetTypeInfo(0, LOCALE_USER_DEFAULT, info.Put());
}

// --- An IComplexMath whose every method fails with one code ----------------

class FailingMath final : public IComplexMath {
public:
    // The code is fixed per instance, so one object drives a failure through members of different
    // signatures. No method writes its output, which lets a test see whether the caller's result
    // stays as it was.
    explicit FailingMath(HRESULT failure) : failure_(failure) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** r) override { return *r = nullptr, E_NOINTERFACE; }
    // Fixed numbers are enough: instances live on a test's stack and are never deleted through a
    // reference.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // The tests do not come in this way. They pass the instance to a type description, which calls
    // the mathematical methods through the interface's function table.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Make(double, double, ::Complex*) override { return failure_; }
    HRESULT STDMETHODCALLTYPE Add(::Complex*, ::Complex*, ::Complex*) override { return failure_; }
    HRESULT STDMETHODCALLTYPE Subtract(::Complex*, ::Complex*, ::Complex*) override { return failure_; }
    HRESULT STDMETHODCALLTYPE Multiply(::Complex*, ::Complex*, ::Complex*) override { return failure_; }
    HRESULT STDMETHODCALLTYPE Divide(::Complex*, ::Complex*, ::Complex*) override { return failure_; }
    HRESULT STDMETHODCALLTYPE Abs(::Complex*, double*) override { return failure_; }
    HRESULT STDMETHODCALLTYPE Arg(::Complex*, double*) override { return failure_; }
    HRESULT STDMETHODCALLTYPE Norm(::Complex*, double*) override { return failure_; }
    HRESULT STDMETHODCALLTYPE Conj(::Complex*, ::Complex*) override { return failure_; }
    HRESULT STDMETHODCALLTYPE Sqrt(::Complex*, ::Complex*) override { return failure_; }
    HRESULT STDMETHODCALLTYPE Polar(double, double, ::Complex*) override { return failure_; }
    HRESULT STDMETHODCALLTYPE Cos(::Complex*, ::Complex*) override { return failure_; }
    HRESULT STDMETHODCALLTYPE Cosh(::Complex*, ::Complex*) override { return failure_; }
    HRESULT STDMETHODCALLTYPE Sin(::Complex*, ::Complex*) override { return failure_; }
    HRESULT STDMETHODCALLTYPE Sinh(::Complex*, ::Complex*) override { return failure_; }
    HRESULT STDMETHODCALLTYPE Exp(::Complex*, ::Complex*) override { return failure_; }
    HRESULT STDMETHODCALLTYPE Log(::Complex*, ::Complex*) override { return failure_; }
    HRESULT STDMETHODCALLTYPE Log10(::Complex*, ::Complex*) override { return failure_; }
    HRESULT STDMETHODCALLTYPE ToComplexArray(VARIANT, VARIANT*) override { return failure_; }

private:
    HRESULT failure_;
};

// The caller of Invoke owns these strings. Null members are fine, as SysFreeString ignores them,
// and resetting the record afterwards makes a second call harmless.
void ClearException(EXCEPINFO& e) {
    SysFreeString(e.bstrSource);
    SysFreeString(e.bstrDescription);
    SysFreeString(e.bstrHelpFile);
    e = {};
}

// --- The module, started here as DllMain would start it --------------------

class ModuleEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Both slots are redirected before the module starts, so that nothing it does can escape
        // the counters.
        RealLoadRegTypeLib = Redirect("oleaut32.dll", "LoadRegTypeLib", &CountingLoadRegTypeLib);
        RealSysFreeString = Redirect("oleaut32.dll", "SysFreeString", &RecordingSysFreeString);
        ASSERT_NE(RealLoadRegTypeLib, nullptr);
        ASSERT_NE(RealSysFreeString, nullptr);
        cm::StartModule(NoClasses, GetModuleHandleW(nullptr));
        // Set before the first load, which needs the library's id. The tear-down test restarts the
        // module without setting it again and still expects the load to succeed, so the value has
        // to survive StopModule.
        cm::LibraryId = LIBID_ComplexMathLib;
        ASSERT_HRESULT_SUCCEEDED(registration_.Register());
    }
    void TearDown() override {
        // The reverse of SetUp: the module lets go of its type information while the library is
        // still registered.
        cm::StopModule();
        registration_.Unregister();
    }

private:
    TypeLibRegistration registration_;
};

// The variable exists so that the registration runs during static initialization, before the tests
// start. The framework takes ownership of the environment and deletes it.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new ModuleEnvironment);

// Both the routine and its argument must match, because one release routine could be listed for
// several holders. The list is read without a lock, so call this when no other thread can be
// adding to it.
int ExitNodes(cm::ExitRoutine routine, DWORD_PTR data) {
    int n = 0;
    for (cm::ExitRoutineNode* node = cm::Module.ExitRoutines; node != nullptr; node = node->Next)
        n += node->Routine == routine && node->Data == data;
    return n;
}

// Used beside ExitNodes: one matching node out of one in total proves that nothing else was
// registered.
int AllExitNodes() {
    int n = 0;
    for (cm::ExitRoutineNode* node = cm::Module.ExitRoutines; node != nullptr; node = node->Next) ++n;
    return n;
}

}  // namespace

TEST(DispatchHolder, FirstCallsRaceAndLoadOnce) {
    ASSERT_EQ(Holder.TypeInfo, nullptr) << "must run before anything loads";
    // The number of type descriptions is answered without loading anything, which the null pointer
    // and the zero call count confirm.
    UINT count = 0;
    EXPECT_EQ(Object.GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(Holder.TypeInfo, nullptr);
    EXPECT_EQ(LoadRegTypeLibCalls, 0);

    // With sixteen threads, t % 3 sends six down the name path and five down each of the others,
    // so different entry points compete for the first load.
    constexpr int Threads = 16;
    // A starting gate: each thread reports in and spins, and the main thread opens the gate once
    // all sixteen are waiting. Without it the first thread could finish loading before the last
    // one was created.
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    // Each thread writes its own element, so no lock is needed. The initial failure code exposes a
    // thread that never stored an outcome.
    std::vector<HRESULT> outcomes(Threads, E_FAIL);
    std::vector<std::thread> threads;
    ComPtr<IRecordInfo> record = ComplexRecordInfo();
    // Checked before any thread exists: a fatal assertion returns from the test, and destroying a
    // vector of unjoined threads would end the program.
    ASSERT_TRUE(record);
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            // COM is initialized per thread. The objects used below live in inner scopes, so they
            // are released before the matching CoUninitialize.
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            ++ready;
            while (!go) YieldProcessor();
            HRESULT hr = S_OK;
            switch (t % 3) {
                case 0: {  // a name, then the call
                    LPOLESTR name = const_cast<LPOLESTR>(L"Divide");
                    DISPID id = 0;
                    hr = Object.GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
                    // A wrong id is turned into a failure code, which stops the Invoke path it
                    // falls into and still reaches the outcome check.
                    if (hr == S_OK && id != 5) hr = E_UNEXPECTED;
                    [[fallthrough]];
                }
                case 1: {  // straight to Invoke
                    if (FAILED(hr)) break;
                    ::Complex a = {6, 8}, b = {3, 4};
                    Args args{Arg::Record(&a, record.Get(), Passing::Record),
                              Arg::Record(&b, record.Get(), Passing::Record)};
                    Variant result;
                    hr = Object.Invoke(5, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, args.Params(), &result.V,
                                       nullptr, nullptr);
                    ::Complex quotient;
                    // (6+8i)/(3+4i) is exactly 2, so the comparison needs no tolerance. With the
                    // operands swapped the quotient would be 0.5, so this also checks argument
                    // order.
                    if (hr == S_OK && (!RecordResult(result.V, quotient) || quotient.Re != 2 || quotient.Im != 0))
                        hr = E_UNEXPECTED;
                    break;
                }
                default: {
                    ComPtr<ITypeInfo> info;
                    hr = Object.GetTypeInfo(0, LOCALE_USER_DEFAULT, info.Put());
                    if (hr == S_OK && !info) hr = E_UNEXPECTED;
                }
            }
            outcomes[t] = hr;
            CoUninitialize();
        });
    }
    while (ready < Threads) YieldProcessor();
    go = true;
    for (std::thread& t : threads) t.join();

    for (int t = 0; t < Threads; ++t) EXPECT_EQ(outcomes[t], S_OK) << "thread " << t;
    // One load for sixteen racing callers, and one exit entry: a second entry would mean a second
    // release when the module stops.
    EXPECT_EQ(LoadRegTypeLibCalls, 1);
    EXPECT_EQ(ExitNodes(cm::ReleaseTypeInfo, reinterpret_cast<DWORD_PTR>(&Holder)), 1);
    EXPECT_EQ(AllExitNodes(), 1);

    // The dispatch view: IUnknown's and IDispatch's functions, then ours.
    ASSERT_NE(Holder.TypeInfo, nullptr);
    // IUnknown has three functions and IDispatch four, which gives 26 cached names in all. Members
    // covers the 19 mathematical ones alone.
    ASSERT_EQ(Holder.NameCount, 7 + 19);
    for (LONG i = 0; i < Holder.NameCount; ++i) EXPECT_NE(Holder.NameCache[i].Name, nullptr) << i;
    ASSERT_EQ(Holder.MemberCount, 19);
    for (LONG i = 0; i < Holder.MemberCount; ++i) EXPECT_TRUE(Holder.Members[i].Convertible) << i;
    ComPtr<ITypeInfo2> extended;
    EXPECT_EQ(Holder.TypeInfo->QueryInterface(IID_ITypeInfo2, extended.PutVoid()), S_OK);
    // Comparing pointers works here because the holder still has the platform's object. After
    // Instrumented the query itself would be refused.
    EXPECT_EQ(static_cast<ITypeInfo*>(extended.Get()), Holder.TypeInfo) << "the extended interface is the one kept";

    // Loaded: later calls neither load nor add to the exit list.
    ASSERT_EQ(EnsureLoaded(), S_OK);
    EXPECT_EQ(LoadRegTypeLibCalls, 1);
    EXPECT_EQ(AllExitNodes(), 1);
}

TEST(DispatchHolder, NamesSpelledAsInTheLibraryNeverReachTheTypeInformation) {
    ASSERT_EQ(EnsureLoaded(), S_OK);
    CountingTypeInfo& info = Instrumented();
    struct Case {
        std::vector<const wchar_t*> Names;
        HRESULT Expected;
        std::vector<DISPID> Ids;
        // How many requests get past the name cache. The cache compares spelling exactly, so "add"
        // misses and costs one request, which the library answers ignoring case. For "divide",
        // "b", "a" all three miss, and each miss sends the whole list: three requests.
        int Lookups;  // by the type information
    };
    const Case cases[] = {
        {{L"Add"}, S_OK, {2}, 0},
        {{L"Log10"}, S_OK, {18}, 0},
        {{L"ToComplexArray"}, S_OK, {19}, 0},
        {{L"add"}, S_OK, {2}, 1},
        {{L"LOG"}, S_OK, {17}, 1},
        {{L"Divide", L"b"}, S_OK, {5, 1}, 1},  // parameter names are not cached
        {{L"add", L"b"}, S_OK, {2, 1}, 2},
        {{L"divide", L"b", L"a"}, S_OK, {5, 1, 0}, 3},  // one whole request per name the cache lacks
        // Every name is looked up in the cache, later ones too: a function name
        // given where a parameter name belongs still gets its own id.
        {{L"Divide", L"Add"}, S_OK, {5, 2}, 0},
        {{L"Nope"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}, 1},
        {{L"Nope", L"alsoNope"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN, DISPID_UNKNOWN}, 1},  // returns at once
        {{L""}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case with " << c.Names.size() << " names, ids " << c.Ids[0]);
        // Filled with a value that is no expected id, so an element left unwritten shows up in the
        // comparison.
        std::vector<DISPID> ids(c.Names.size(), 12345);
        const int before = info.NameLookups;
        EXPECT_EQ(Object.GetIDsOfNames(IID_NULL, const_cast<LPOLESTR*>(c.Names.data()),
                                       static_cast<UINT>(c.Names.size()), LOCALE_USER_DEFAULT, ids.data()),
                  c.Expected);
        EXPECT_EQ(ids, c.Ids);
        EXPECT_EQ(info.NameLookups - before, c.Lookups);
    }
    const int before = info.NameLookups;
    DISPID untouched = 12345;
    // No names is a valid request: it succeeds, accepts a null name array, writes no id and asks
    // the type information nothing.
    EXPECT_EQ(Object.GetIDsOfNames(IID_NULL, nullptr, 0, LOCALE_USER_DEFAULT, &untouched), S_OK);
    EXPECT_EQ(untouched, 12345);
    EXPECT_EQ(info.NameLookups, before);
}

// ToComplexArray has no record, so the platform converts it; converted here
// instead, the same call must come out the same.
TEST(DispatchHolder, ConvertedCallsAnswerAsThePlatformDoes) {
    ASSERT_EQ(EnsureLoaded(), S_OK);
    ComPtr<ITypeInfo> platform = InterfaceTypeInfo();
    ASSERT_TRUE(platform);

    SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, 4);
    ASSERT_NE(array, nullptr);
    double* data = nullptr;
    ASSERT_HRESULT_SUCCEEDED(SafeArrayAccessData(array, reinterpret_cast<void**>(&data)));
    // The negative zero is there for the byte comparison below: it equals zero as a number but
    // differs in its sign bit, so a conversion that lost the sign would be noticed.
    data[0] = 1, data[1] = -0.0, data[2] = 3, data[3] = 4;
    SafeArrayUnaccessData(array);
    VARIANT doubles;
    V_VT(&doubles) = VT_ARRAY | VT_R8;
    V_ARRAY(&doubles) = array;
    VARIANT text;
    V_VT(&text) = VT_BSTR;
    V_BSTR(&text) = SysAllocString(L"12");
    // Shallow copies: doubles, both elements here and the variable below all lead to one array.
    // Only doubles may be cleared, or the array would be destroyed more than once.
    VARIANT twoArgs[2] = {doubles, doubles};
    VARIANT variable;
    V_VT(&variable) = VT_VARIANT | VT_BYREF;
    V_VARIANTREF(&variable) = &doubles;
    // The id of the first parameter, used where the argument is passed by name.
    DISPID paramZero = 0;

    struct Case {
        const char* What;
        DISPID Id;
        WORD Flags;
        DISPPARAMS Params;
    };
    const Case cases[] = {
        {"an array of doubles", 19, DISPATCH_METHOD, {&doubles, nullptr, 1, 0}},
        {"as a script host asks", 19, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {&doubles, nullptr, 1, 0}},
        {"by its parameter's name", 19, DISPATCH_METHOD, {&doubles, &paramZero, 1, 1}},
        {"a script variable, by reference", 19, DISPATCH_METHOD, {&variable, nullptr, 1, 0}},
        {"a text", 19, DISPATCH_METHOD, {&text, nullptr, 1, 0}},
        {"no argument", 19, DISPATCH_METHOD, {nullptr, nullptr, 0, 0}},
        {"two arguments", 19, DISPATCH_METHOD, {twoArgs, nullptr, 2, 0}},
        {"a property get", 19, DISPATCH_PROPERTYGET, {&doubles, nullptr, 1, 0}},
        {"a property put", 19, DISPATCH_PROPERTYPUT, {&doubles, nullptr, 1, 0}},
        {"an unknown member", 77, DISPATCH_METHOD, {&doubles, nullptr, 1, 0}},
    };
    // The second instance takes every case down the failure path, so exception records are
    // compared as well as results.
    FailingMath failing(E_INVALIDARG);
    for (const Case& c : cases) {
        for (IComplexMath* instance : {static_cast<IComplexMath*>(&Object), static_cast<IComplexMath*>(&failing)}) {
            SCOPED_TRACE(testing::Message() << c.What << (instance == &failing ? ", failing" : ""));
            DISPPARAMS ours = c.Params, theirs = c.Params;
            Variant ourResult, theirResult;
            EXCEPINFO ourException = {}, theirException = {};
            // Both sides start from the same unlikely index, so the comparison also notices when
            // one side writes it and the other leaves it alone.
            UINT ourError = 99, theirError = 99;
            const HRESULT expected = platform->Invoke(instance, c.Id, c.Flags, &theirs, &theirResult.V,
                                                      &theirException, &theirError);
            // Called directly rather than through Object.Invoke, which would hand this member to
            // the platform and compare the platform with itself.
            EXPECT_EQ(cm::InvokeFromDescription(Holder, instance, c.Id, c.Flags, &ours, &ourResult.V, &ourException,
                                                &ourError),
                      expected);
            EXPECT_EQ(ourError, theirError);
            EXPECT_EQ(ourException.scode, theirException.scode);
            // Fatal, because the array fields read below are meaningful only if both results have
            // the same type.
            ASSERT_EQ(V_VT(&ourResult.V), V_VT(&theirResult.V));
            if (V_VT(&ourResult.V) & VT_ARRAY) {
                SAFEARRAY* a = V_ARRAY(&ourResult.V);
                SAFEARRAY* b = V_ARRAY(&theirResult.V);
                ASSERT_EQ(a->rgsabound[0].cElements, b->rgsabound[0].cElements);
                ASSERT_EQ(a->cbElements, b->cbElements);
                EXPECT_EQ(std::memcmp(a->pvData, b->pvData, a->cbElements * a->rgsabound[0].cElements), 0);
            }
            ClearException(ourException);
            ClearException(theirException);
        }
    }
    VariantClear(&text);
    VariantClear(&doubles);
}

// The platform is asked first; a member it refused once is converted here at
// once from then on, with the same answers. Members it converts itself are
// always handed to it.
TEST(DispatchHolder, RefusedMembersAreConvertedAtOnce) {
    ASSERT_EQ(EnsureLoaded(), S_OK);
    CountingTypeInfo& info = Instrumented();
    ComPtr<IRecordInfo> record = ComplexRecordInfo();
    ASSERT_TRUE(record);
    const DISPID sinh = 15;
    // A refusal is remembered for as long as the holder stays loaded, so an earlier call to this
    // member would spoil the first count below.
    ASSERT_FALSE(cm::PlatformRefuses(Holder, sinh)) << "Sinh must not have been called before";

    struct Call {
        HRESULT Expected;
        int PlatformInvokes;
    };
    ::Complex a = {0.5, -1};
    Args none{}, one{Arg::Record(&a, record.Get(), Passing::Record)};
    // The first call has no argument: the platform is asked once and the refusal is noted,
    // although the call itself fails. The second fails the same way without asking. The third has
    // a proper argument and succeeds, again without asking.
    for (const Call& c : {Call{DISP_E_BADPARAMCOUNT, 1}, Call{DISP_E_BADPARAMCOUNT, 0}, Call{S_OK, 0}}) {
        const int before = info.Invokes;
        Variant result;
        EXPECT_EQ(Object.Invoke(sinh, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                c.Expected == S_OK ? one.Params() : none.Params(), &result.V, nullptr, nullptr),
                  c.Expected);
        EXPECT_EQ(info.Invokes - before, c.PlatformInvokes);
        EXPECT_TRUE(cm::PlatformRefuses(Holder, sinh));
    }

    VARIANT text;
    V_VT(&text) = VT_BSTR;
    V_BSTR(&text) = SysAllocString(L"12");
    for (int i = 0; i < 2; ++i) {
        const int before = info.Invokes;
        DISPPARAMS params = {&text, nullptr, 1, 0};
        Variant result;
        EXCEPINFO exception = {};
        // The outcome is not checked here. What matters is that the platform is asked in both
        // rounds and that the member is not marked as refused.
        Object.Invoke(19, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result.V, &exception, nullptr);
        ClearException(exception);
        EXPECT_EQ(info.Invokes - before, 1);
    }
    EXPECT_FALSE(cm::PlatformRefuses(Holder, 19));
    VariantClear(&text);
}

// A method's failure reaches the caller as an exception record naming it.
TEST(DispatchHolder, FailingMethodsBecomeExceptions) {
    ASSERT_EQ(EnsureLoaded(), S_OK);
    ComPtr<IRecordInfo> record = ComplexRecordInfo();
    ASSERT_TRUE(record);
    ::Complex a = {1, 2};
    // The last code has the top bit set, so it counts as a failure, but no description is required
    // for it below. The cast is needed because the literal does not fit a signed 32-bit value.
    for (HRESULT failure : {E_FAIL, E_INVALIDARG, E_OUTOFMEMORY, static_cast<HRESULT>(0xA0001234)}) {
        SCOPED_TRACE(testing::Message() << std::hex << failure);
        FailingMath failing(failure);
        // One member for each shape of signature: two numbers, two records, a record giving a
        // number, and a record giving a record. The argument lists below follow the same choice.
        for (DISPID id : {1, 2, 6, 17}) {
            SCOPED_TRACE(testing::Message() << "dispid " << id);
            Args records{Arg::Record(&a, record.Get(), Passing::RecordByRef),
                         Arg::Record(&a, record.Get(), Passing::Record)};
            Args unary{Arg::Record(&a, record.Get(), Passing::Record)};
            Args reals{Arg::Real(1), Arg::Real(2)};
            DISPPARAMS* params = id == 1 ? reals.Params() : id == 2 ? records.Params() : unary.Params();
            VARIANT result;
            // A recognizable value that owns no memory. A failing call must leave it as it is,
            // which is checked after the exception record.
            V_VT(&result) = VT_I4;
            V_I4(&result) = 4321;
            EXCEPINFO exception = {};
            UINT argError = 99;
            EXPECT_EQ(cm::InvokeFromDescription(Holder, &failing, id, DISPATCH_METHOD, params, &result, &exception,
                                                &argError),
                      DISP_E_EXCEPTION);
            EXPECT_EQ(exception.scode, failure);
            // An exception record reports through either wCode or scode; the failure is in scode,
            // so wCode has to be zero.
            EXPECT_EQ(exception.wCode, 0);
            EXPECT_STREQ(exception.bstrSource, L"ComplexMath.ComplexMath");
            if (failure == E_FAIL || failure == E_INVALIDARG || failure == E_OUTOFMEMORY) {
                ASSERT_NE(exception.bstrDescription, nullptr);
                EXPECT_GT(SysStringLen(exception.bstrDescription), 0u);
                EXPECT_NE(exception.bstrDescription[SysStringLen(exception.bstrDescription) - 1], L'\n');
            }
            EXPECT_EQ(V_VT(&result), VT_I4);
            EXPECT_EQ(V_I4(&result), 4321);
            EXPECT_EQ(argError, 99u);
            ClearException(exception);
            // Result, exception record and argument index are all optional, and leaving them out
            // must not change the returned code.
            EXPECT_EQ(cm::InvokeFromDescription(Holder, &failing, id, DISPATCH_METHOD, params, nullptr, nullptr,
                                                nullptr),
                      DISP_E_EXCEPTION);
        }
    }
}

TEST(DispatchHolder, TearDownReleasesOnceAndFreesEveryName) {
    ASSERT_EQ(EnsureLoaded(), S_OK);
    CountingTypeInfo& info = Instrumented();
    // With any other reference outstanding, the release in StopModule would not be the last, and
    // the zero count expected below could not be reached.
    ASSERT_EQ(info.Refs, 1) << "only the holder's reference is left";
    // The pointers are copied first because the cache that holds them is gone after StopModule.
    std::vector<BSTR> cached;
    for (LONG i = 0; i < Holder.NameCount; ++i)
        if (Holder.NameCache[i].Name != nullptr) cached.push_back(Holder.NameCache[i].Name);
    ASSERT_EQ(cached.size(), 26u);

    const int releasesBefore = info.Releases;
    Freed.clear();
    RecordingFrees = true;
    cm::StopModule();
    RecordingFrees = false;

    EXPECT_EQ(info.Releases - releasesBefore, 1);
    EXPECT_EQ(info.Refs, 0);
    // Zero would be a leaked name and two a double free. Other strings freed in the same window
    // are ignored.
    for (BSTR name : cached) EXPECT_EQ(std::count(Freed.begin(), Freed.end(), name), 1);
    EXPECT_EQ(Holder.TypeInfo, nullptr);
    EXPECT_EQ(Holder.NameCache, nullptr);
    EXPECT_EQ(Holder.NameCount, 0);
    EXPECT_EQ(Holder.Members, nullptr);
    EXPECT_EQ(Holder.MemberCount, 0);
    EXPECT_EQ(Holder.ComplexRecord, nullptr);
    EXPECT_EQ(cm::Module.ExitRoutines, nullptr);

    // A second run finds nothing to free.
    Freed.clear();
    RecordingFrees = true;
    cm::ReleaseTypeInfo(reinterpret_cast<DWORD_PTR>(&Holder));
    RecordingFrees = false;
    EXPECT_EQ(info.Releases - releasesBefore, 1);
    EXPECT_TRUE(Freed.empty());

    // As after a reload of the DLL: the next call loads again.
    cm::StartModule(NoClasses, GetModuleHandleW(nullptr));
    // The restart also leaves a running module for the tests that follow and for the environment's
    // TearDown. The exit list was emptied by the stop, so the new load must add its one entry
    // again.
    EXPECT_EQ(EnsureLoaded(), S_OK);
    EXPECT_EQ(AllExitNodes(), 1);
}

// Descriptions name members and parameters from tables of their own: they
// must agree with the library (its names are case-folded, so case aside).
TEST(DispatchHolder, DescriptionsNameMembersAsTheLibraryDoes) {
    ComPtr<ITypeInfo> info = InterfaceTypeInfo();
    ASSERT_TRUE(info);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
    // Copied out because the attributes may not be read once they are released.
    const UINT functions = attributes->cFuncs;
    info->ReleaseTypeAttr(attributes);
    int named = 0;
    for (UINT i = 0; i < functions; ++i) {
        FUNCDESC* function = nullptr;
        ASSERT_EQ(info->GetFuncDesc(i, &function), S_OK);
        // The member's own name comes first and its parameters follow, so there is room for seven
        // parameters.
        BSTR names[8] = {};
        UINT count = 0;
        ASSERT_EQ(info->GetNames(function->memid, names, 8, &count), S_OK);
        const wchar_t* member = cm::MemberName(function->memid);
        // Functions without an entry in the table, such as those inherited from IDispatch, are
        // skipped. The final count of 19 keeps a missing entry from passing unnoticed.
        if (member != nullptr) {
            ++named;
            EXPECT_STREQ(member, names[0]);
            // The inputs; a trailing result parameter has no name here.
            const UINT inputs =
                count > 1 && cm::ParameterName(function->memid, count - 2) == nullptr ? count - 2 : count - 1;
            // With four names, the member and three parameters, an unnamed parameter at index 2 is
            // taken as the result, leaving two inputs. With three names and a known one at index
            // 1, both parameters are inputs. A member alone gives zero, since count > 1 is tested
            // before 2 is subtracted.
            for (UINT p = 0; p < inputs; ++p) {
                const wchar_t* parameter = cm::ParameterName(function->memid, p);
                ASSERT_NE(parameter, nullptr) << "parameter " << p << " of dispatch id " << function->memid;
                EXPECT_EQ(lstrcmpiW(parameter, names[p + 1]), 0) << "parameter " << p << " of " << function->memid;
            }
            // The table must end where the library's inputs end; an extra entry would otherwise go
            // unseen.
            EXPECT_EQ(cm::ParameterName(function->memid, inputs), nullptr) << function->memid;
        }
        // GetNames hands over ownership of each string it returned, so they are freed for skipped
        // functions too.
        for (UINT k = 0; k < count; ++k) SysFreeString(names[k]);
        info->ReleaseFuncDesc(function);
    }
    EXPECT_EQ(named, 19);
}
