// ToComplexArray early-bound through the DLL: what it makes of arrays of
// doubles, what it refuses, and that a failure leaves the caller's data as it
// was. Each case runs under every registration state (Registration.cpp).
#include <windows.h>

#include <psapi.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "RecordGuid.h"
#include "Server.h"

using cmtest::ComPtr;
using cmtest::SameValue;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// Copies the 64 bits as they stand instead of converting the integer's value: FromBits(1) is the
// least subnormal double, not 1.0.
double FromBits(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

// A VARIANT this test owns, cleared at the end.
struct Variant {
    VARIANT v;
    // VariantInit makes the type VT_EMPTY, so the destructor's VariantClear has a valid type to
    // act on even when a test never fills v.
    Variant() { VariantInit(&v); }
    // A copy would hold the same array or interface pointer, and both destructors would release
    // it.
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    ~Variant() { VariantClear(&v); }
};

// Makes a new one-dimensional array that the caller must destroy or hand to a VARIANT. The lower
// bound changes only how elements are numbered; the data is laid out the same for 0, 5 or -3.
SAFEARRAY* DoubleArray(const std::vector<double>& values, LONG lowerBound = 0) {
    SAFEARRAYBOUND bound{static_cast<ULONG>(values.size()), lowerBound};
    SAFEARRAY* array = SafeArrayCreate(VT_R8, 1, &bound);
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    // An empty vector's data() may be null, which memcpy does not accept even for a length of
    // zero.
    if (!values.empty()) std::memcpy(data, values.data(), values.size() * sizeof(double));
    // Gives back the lock that SafeArrayAccessData took, so the array starts with a lock count of
    // 0, the count the tests look for after a conversion.
    SafeArrayUnaccessData(array);
    return array;
}

// Overwrites v without clearing it, so v must hold nothing that needs releasing. The new array
// then belongs to v and goes with its VariantClear.
void HoldDoubles(VARIANT* v, const std::vector<double>& values, LONG lowerBound = 0) {
    V_VT(v) = VT_ARRAY | VT_R8;
    V_ARRAY(v) = DoubleArray(values, lowerBound);
}

// An object of the test's own, to see whether whoever holds it lets it go.
class Counted final : public IDispatch {
public:
    // Starts at 0 rather than 1 because the object lives on a test's stack: whoever stores a
    // pointer to it has to add the reference, and the tests compare this count directly.
    ULONG References = 0;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** result) override {
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *result = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *result = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++References; }
    // Does not delete the object at 0, so a test can still read References after the last holder
    // has let go.
    ULONG STDMETHODCALLTYPE Release() override { return --References; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
};

// Everything a caller can see of an input VARIANT: its bytes, the array's
// descriptor and the array's data, byte for byte.
class Snapshot {
public:
    // Copies the VARIANT bit for bit, without a reference or a copy of the array of its own, and
    // so releases nothing later. Take it after the input is fully arranged and before the call
    // under test.
    explicit Snapshot(const VARIANT& v) : variant_(v) {
        const SAFEARRAY* array = Array(v);
        if (array == nullptr) return;
        // SAFEARRAY is declared with a single bound, but the bounds run on behind it. Taking the
        // address just past bound cDims - 1 covers them all, so a two-dimensional array is
        // compared with both of its bounds.
        descriptor_.assign(reinterpret_cast<const char*>(array),
                           reinterpret_cast<const char*>(&array->rgsabound[array->cDims]));
        // Element size times the count of every dimension: 2 x 2 doubles give 8 * 2 * 2 = 32
        // bytes. The counts are believed, so an array that claims more elements than it has must
        // not be given to a Snapshot.
        size_t bytes = array->cbElements;
        for (USHORT d = 0; d < array->cDims; ++d) bytes *= array->rgsabound[d].cElements;
        if (array->pvData != nullptr) data_.assign(static_cast<const char*>(array->pvData), bytes);
    }

    // The same bytes as when taken; the array's lock count included.
    void ExpectSame(const VARIANT& v) const {
        EXPECT_EQ(std::memcmp(&variant_, &v, sizeof v), 0) << "the VARIANT changed";
        const SAFEARRAY* array = Array(v);
        if (array == nullptr) return;
        // The descriptor also contains the pvData pointer and the feature flags, so data moved to
        // another block shows up here even if its contents are equal.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(array),
                              reinterpret_cast<const char*>(&array->rgsabound[array->cDims])),
                  descriptor_)
            << "the array's descriptor changed (lock count " << array->cLocks << ")";
        if (array->pvData != nullptr) {
            EXPECT_EQ(std::memcmp(array->pvData, data_.data(), data_.size()), 0) << "the array's data changed";
        }
    }

private:
    // Finds the array whether it is held directly or by reference, and gives null for anything
    // else. The type 0x0FFF used in a later test lacks the VT_ARRAY bit (0x2000), so only its
    // VARIANT bytes are compared.
    static const SAFEARRAY* Array(const VARIANT& v) {
        if ((V_VT(&v) & VT_ARRAY) == 0) return nullptr;
        if ((V_VT(&v) & VT_BYREF) != 0) return V_ARRAYREF(&v) != nullptr ? *V_ARRAYREF(&v) : nullptr;
        return V_ARRAY(&v);
    }

    VARIANT variant_;
    std::string descriptor_;
    std::string data_;
};

class ToComplexArray : public ::testing::Test {
protected:
    // Runs before each test, so every test gets its pointer from its own Create call; a failed
    // assertion here keeps the test body from running.
    void SetUp() override {
        math_ = cmtest::Server::Instance().Create();
        ASSERT_TRUE(math_);
    }
    HRESULT Convert(const VARIANT& input, VARIANT* result) { return math_->ToComplexArray(input, result); }

    ComPtr<IComplexMath> math_;
};

// The result holds doubles 2i and 2i + 1 of `doubles` as record i, bit for
// bit, in a fresh unlocked array of Complex records with lower bound 0.
void ExpectRecords(const VARIANT& result, const std::vector<double>& doubles) {
    ASSERT_EQ(V_VT(&result), VT_ARRAY | VT_RECORD);
    SAFEARRAY* array = V_ARRAY(&result);
    ASSERT_NE(array, nullptr);
    // Integer division drops an unpaired last double: 3 doubles give n = 1, and a single double
    // gives n = 0.
    const size_t n = doubles.size() / 2;
    ASSERT_EQ(array->cDims, 1);
    EXPECT_EQ(array->rgsabound[0].cElements, n);
    EXPECT_EQ(array->rgsabound[0].lLbound, 0);
    EXPECT_EQ(array->cLocks, 0u);
    // Asserted rather than expected because the comparison below reads n * 16 bytes, which is only
    // within the array if each record takes 16.
    ASSERT_EQ(array->cbElements, 16u);
    EXPECT_NE(array->fFeatures & FADF_RECORD, 0);
    VARTYPE type = VT_EMPTY;
    EXPECT_EQ(SafeArrayGetVartype(array, &type), S_OK);
    EXPECT_EQ(type, VT_RECORD);

    ComPtr<IRecordInfo> info;
    ASSERT_EQ(SafeArrayGetRecordInfo(array, info.Put()), S_OK);
    GUID guid{};
    EXPECT_EQ(info->GetGuid(&guid), S_OK);
    EXPECT_TRUE(guid == GUID_ComplexRecord);
    ULONG size = 0;
    EXPECT_EQ(info->GetSize(&size), S_OK);
    EXPECT_EQ(size, 16u);

    // With no records there is nothing to compare, and the data pointer is left unjudged.
    if (n == 0) return;
    ASSERT_NE(array->pvData, nullptr);
    // Copied, not computed: every payload and signalling bit arrives.
    EXPECT_EQ(std::memcmp(array->pvData, doubles.data(), n * 16), 0);
    // As a client reads it: by field name, through the record description.
    const size_t named = n < 16 ? n : 16;
    // The bytes of all records have been compared already, so reading the first 16 by name is
    // enough to check that the names Re and Im lead to the right halves.
    for (size_t i = 0; i < named; ++i) {
        void* record = static_cast<char*>(array->pvData) + i * 16;
        // Re of record i is double 2i and Im is double 2i + 1, so record 3 must show doubles 6 and
        // 7.
        for (const auto& [field, index] : {std::pair{L"Re", 2 * i}, std::pair{L"Im", 2 * i + 1}}) {
            Variant value;
            ASSERT_EQ(info->GetField(record, field, &value.v), S_OK);
            ASSERT_EQ(V_VT(&value.v), VT_R8);
            EXPECT_TRUE(SameValue(V_R8(&value.v), doubles[index]))
                << "record " << i << " field " << (index % 2 ? "Im" : "Re") << " got " << V_R8(&value.v) << " expected "
                << doubles[index];
        }
    }
}

// Starts from a fixed value, so every run and every call with the same count gives the same
// doubles, and a failure can be repeated.
std::vector<double> ManyBitPatterns(size_t count) {
    std::vector<double> values(count);
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (double& v : values) {
        // Each of the three shift-and-xor steps can be undone, so a nonzero x never becomes 0.
        // From 0 the sequence would stay at 0 for good.
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        v = FromBits(x);  // every kind of double, NaNs with payloads among them
    }
    return values;
}

// Calls from several threads at once, the first of the process among them
// when run in file order: the description found once serves all of them.
TEST_F(ToComplexArray, ConcurrentCalls) {
    constexpr int Threads = 8;
    // 1001 doubles make 500 records with one double left over, hence the 500 in the check inside
    // the threads.
    const std::vector<double> doubles = ManyBitPatterns(1001);
    Variant input;
    HoldDoubles(&input.v, doubles);
    // Starting from E_FAIL makes a thread that never gets to its first call count as failed.
    std::vector<HRESULT> outcomes(Threads, E_FAIL);
    std::vector<std::string> faults(Threads);
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t) {
            // t is captured by value because the loop goes on changing it. Each thread writes only
            // to its own slots of outcomes and faults, so they need no lock, and the main thread
            // reads them after the joins.
            threads.emplace_back([&, t] {
                CoInitializeEx(nullptr, COINIT_MULTITHREADED);
                for (int i = 0; i < 50; ++i) {
                    Variant result;
                    outcomes[t] = Convert(input.v, &result.v);
                    if (FAILED(outcomes[t])) break;
                    const SAFEARRAY* array = V_ARRAY(&result.v);
                    // The type is tested first: array is only followed once the result is known to
                    // hold an array of records.
                    if (V_VT(&result.v) != (VT_ARRAY | VT_RECORD) || array->rgsabound[0].cElements != 500 ||
                        std::memcmp(array->pvData, doubles.data(), 500 * 16) != 0) {
                        faults[t] = "wrong records in call " + std::to_string(i);
                        break;
                    }
                }
                CoUninitialize();
            });
        }
        for (std::thread& thread : threads) thread.join();
    }
    for (int t = 0; t < Threads; ++t) {
        EXPECT_EQ(outcomes[t], S_OK) << "thread " << t;
        EXPECT_EQ(faults[t], "") << "thread " << t;
    }
    // All 8 * 50 = 400 calls share this one input, so every lock taken on it, in whatever overlap,
    // must have been given back.
    EXPECT_EQ(V_ARRAY(&input.v)->cLocks, 0u);
}

TEST_F(ToComplexArray, ConvertsPairsInPlace) {
    const double quiet = std::numeric_limits<double>::quiet_NaN();
    // Each expected result follows from the input alone: ExpectRecords works out the record count
    // from the doubles, so 200001 of them must give 100000 records.
    const struct {
        const char* name;
        std::vector<double> doubles;
        LONG lowerBound;
    } cases[] = {
        {"two records", {1, 2, 3, 4}, 0},
        {"odd count: the last double unused", {1, 2, 3}, 0},
        {"one double: no record", {7}, 0},
        {"no doubles", {}, 0},
        {"lower bound 5", {1, 2, 3, 4}, 5},
        {"negative lower bound, odd count", {-1.5, 2.5, 9}, -3},
        {"special values in place",
         {-0.0, 0.0, inf, -inf, quiet, -quiet, FromBits(0x7FF0000000000001ull) /* signalling */,
          FromBits(0xFFF4000000C0FFEEull) /* signalling, payload */, FromBits(1) /* least subnormal */,
          -std::numeric_limits<double>::max(), 0.0, -0.0},
         0},
        {"many records, any bits", ManyBitPatterns(200001), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Variant input, result;
        HoldDoubles(&input.v, c.doubles, c.lowerBound);
        const Snapshot before(input.v);
        ASSERT_EQ(Convert(input.v, &result.v), S_OK);
        before.ExpectSame(input.v);
        // The snapshot shows only that the count did not change; this shows that it is 0.
        EXPECT_EQ(V_ARRAY(&input.v)->cLocks, 0u);
        ExpectRecords(result.v, c.doubles);
    }
}

TEST_F(ToComplexArray, ReleasesThePreviousOutput) {
    const struct {
        const char* name;
        void (*hold)(VARIANT* output, Counted* object);
    } cases[] = {
        {"an interface",
         [](VARIANT* output, Counted* object) {
             // Writing a pointer into a VARIANT adds no reference, so the one that VariantClear
             // will release is added by hand.
             object->AddRef();
             V_VT(output) = VT_UNKNOWN;
             V_UNKNOWN(output) = object;
         }},
        {"a dispatch interface",
         [](VARIANT* output, Counted* object) {
             object->AddRef();
             V_VT(output) = VT_DISPATCH;
             V_DISPATCH(output) = object;
         }},
        {"an array holding an interface",
         [](VARIANT* output, Counted* object) {
             SAFEARRAY* array = SafeArrayCreateVector(VT_UNKNOWN, 0, 1);
             LONG index = 0;
             // SafeArrayPutElement adds the reference itself, so there is no AddRef here as in the
             // other two cases; all three start with a count of 1.
             SafeArrayPutElement(array, &index, static_cast<IUnknown*>(object));
             V_VT(output) = VT_ARRAY | VT_UNKNOWN;
             V_ARRAY(output) = array;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before result so that it is destroyed after it: should an assertion end the
        // test early, result's destructor still releases a living object.
        Counted object;
        Variant input, result;
        HoldDoubles(&input.v, {1, 2});
        c.hold(&result.v, &object);
        ASSERT_EQ(object.References, 1u);
        ASSERT_EQ(Convert(input.v, &result.v), S_OK);
        // The count falls from 1 to 0 only if the old contents were properly cleared; simply
        // overwriting the VARIANT would leave it at 1.
        EXPECT_EQ(object.References, 0u);
        ExpectRecords(result.v, {1, 2});
    }
    // A previous result is cleared the same way: the record array it held goes.
    Variant input, result;
    HoldDoubles(&input.v, {1, 2, 3, 4});
    ASSERT_EQ(Convert(input.v, &result.v), S_OK);
    // The second call finds the first call's record array in result and has to replace it.
    ASSERT_EQ(Convert(input.v, &result.v), S_OK);
    ExpectRecords(result.v, {1, 2, 3, 4});
}

// An input with its own storage for what it refers to.
struct Input {
    Variant variant;
    // The target of the by-reference double. It sits beside the VARIANT so that the pointer stays
    // valid for as long as the input does.
    double scalar = 0;
    SAFEARRAY* referred = nullptr;
    Input() = default;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    ~Input() {
        // Clearing a VT_BYREF VARIANT does not free what it refers to, so this array has to be
        // destroyed here, and it is destroyed only once.
        if (referred != nullptr) SafeArrayDestroy(referred);
    }
};

// An array of doubles relabelled as another VARTYPE, or another array as doubles.
void Relabel(VARIANT* v, SAFEARRAY* array, VARTYPE type) {
    // Only the label is written: the array's elements and descriptor stay as they were made, which
    // lets a case pair a label with an array that does not match it. The VARIANT takes over the
    // array.
    V_VT(v) = type;
    V_ARRAY(v) = array;
}

TEST_F(ToComplexArray, RefusesEveryOtherForm) {
    const struct {
        const char* name;
        void (*make)(Input& input);
    } cases[] = {
        {"empty", [](Input&) {}},
        {"null", [](Input& in) { V_VT(&in.variant.v) = VT_NULL; }},
        {"scalar double",
         [](Input& in) {
             V_VT(&in.variant.v) = VT_R8;
             V_R8(&in.variant.v) = 1;
         }},
        {"double by reference",
         [](Input& in) {
             V_VT(&in.variant.v) = VT_R8 | VT_BYREF;
             V_R8REF(&in.variant.v) = &in.scalar;
         }},
        {"array of 32-bit integers",
         [](Input& in) { Relabel(&in.variant.v, SafeArrayCreateVector(VT_I4, 0, 4), VT_ARRAY | VT_I4); }},
        {"array of singles",
         [](Input& in) { Relabel(&in.variant.v, SafeArrayCreateVector(VT_R4, 0, 4), VT_ARRAY | VT_R4); }},
        {"array of VARIANTs",
         [](Input& in) { Relabel(&in.variant.v, SafeArrayCreateVector(VT_VARIANT, 0, 4), VT_ARRAY | VT_VARIANT); }},
        {"array of doubles by reference",
         [](Input& in) {
             in.referred = DoubleArray({1, 2, 3, 4});
             V_VT(&in.variant.v) = VT_ARRAY | VT_R8 | VT_BYREF;
             V_ARRAYREF(&in.variant.v) = &in.referred;
         }},
        {"two dimensions",
         [](Input& in) {
             // Four doubles of 8 bytes under the right label, so the number of dimensions is all
             // that sets this apart from an input that converts.
             SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
             Relabel(&in.variant.v, SafeArrayCreate(VT_R8, 2, bounds), VT_ARRAY | VT_R8);
         }},
        {"doubles without an array", [](Input& in) { Relabel(&in.variant.v, nullptr, VT_ARRAY | VT_R8); }},
        {"doubles in 4-byte elements",
         [](Input& in) { Relabel(&in.variant.v, SafeArrayCreateVector(VT_I4, 0, 4), VT_ARRAY | VT_R8); }},
        {"doubles in 16-byte elements",
         [](Input& in) { Relabel(&in.variant.v, SafeArrayCreateVector(VT_VARIANT, 0, 4), VT_ARRAY | VT_R8); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Input input;
        c.make(input);
        Counted object;
        Variant result;
        // This reference belongs to result, whose destructor releases it at the end of each case.
        object.AddRef();
        V_VT(&result.v) = VT_UNKNOWN;
        V_UNKNOWN(&result.v) = &object;
        const Snapshot before(input.variant.v), output(result.v);
        EXPECT_EQ(Convert(input.variant.v, &result.v), E_INVALIDARG);
        before.ExpectSame(input.variant.v);
        output.ExpectSame(result.v);
        // Checked apart from the bytes, because a Release that left the pointer in place would not
        // show in the snapshot.
        EXPECT_EQ(object.References, 1u);
    }
}

TEST_F(ToComplexArray, NullResultPointer) {
    Variant input;
    HoldDoubles(&input.v, {1, 2});
    const Snapshot before(input.v);
    // The input is one that converts, so the null pointer is the only reason to refuse. The
    // snapshot's descriptor includes the lock count, so a lock left behind would show too.
    EXPECT_EQ(Convert(input.v, nullptr), E_POINTER);
    before.ExpectSame(input.v);
}

// A failing platform operation: its code comes back, the input is unlocked
// and unchanged, the output is exactly as it was.
struct Scene {
    Variant input, output;
    // A second pointer to the array in output, for tidy to use; output still owns it and frees it
    // once it is unlocked.
    SAFEARRAY* outputArray = nullptr;
};

TEST_F(ToComplexArray, PlatformFailuresLeaveTheOutput) {
    const struct {
        const char* name;
        HRESULT (*arrange)(Scene& scene);  // returns the code the platform gives
        void (*tidy)(Scene& scene);
    } cases[] = {
        {"the input cannot be locked again",
         [](Scene& s) {
             SAFEARRAY* array = V_ARRAY(&s.input.v);
             array->cLocks = 0xFFFF;  // the most locks an array takes
             // Asks the platform for its code instead of writing it down here. If the lock were
             // granted, the next line would undo it and the test would stop at the check that
             // expected is a failure.
             const HRESULT refused = SafeArrayLock(array);
             if (SUCCEEDED(refused)) SafeArrayUnlock(array);
             return refused;
         },
         [](Scene& s) {
             EXPECT_EQ(V_ARRAY(&s.input.v)->cLocks, 0xFFFFu);
             // Back to 0 before the scene ends, since the VARIANT's destructor cannot free an
             // array that counts as locked.
             V_ARRAY(&s.input.v)->cLocks = 0;
         }},
        {"the output holds a locked array",
         [](Scene& s) {
             s.outputArray = DoubleArray({5, 6});
             SafeArrayLock(s.outputArray);
             V_VT(&s.output.v) = VT_ARRAY | VT_R8;
             V_ARRAY(&s.output.v) = s.outputArray;
             return DISP_E_ARRAYISLOCKED;
         },
         [](Scene& s) {
             EXPECT_EQ(s.outputArray->cLocks, 1u);  // still alive, still locked
             SafeArrayUnlock(s.outputArray);
         }},
        {"the output is of an unknown type",
         [](Scene& s) {
             V_VT(&s.output.v) = 0x0FFF;
             return DISP_E_BADVARTYPE;
         },
         [](Scene& s) { V_VT(&s.output.v) = VT_EMPTY; }},
        {"the output is the input itself",
         [](Scene& s) {
             // A plain bit copy: both VARIANTs now point to one array, which input alone may free.
             // That is why tidy resets output with VariantInit and does not clear it.
             s.output.v = s.input.v;  // the caller's array, locked while it is read
             return DISP_E_ARRAYISLOCKED;
         },
         [](Scene& s) { VariantInit(&s.output.v); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        HoldDoubles(&scene.input.v, {1, 2, 3, 4});
        const HRESULT expected = c.arrange(scene);
        ASSERT_TRUE(FAILED(expected));
        // Taken after arrange, so the odd lock count, type or shared pointer is part of the state
        // that must survive the call.
        const Snapshot input(scene.input.v), output(scene.output.v);
        EXPECT_EQ(Convert(scene.input.v, &scene.output.v), expected);
        input.ExpectSame(scene.input.v);
        output.ExpectSame(scene.output.v);
        // Has to follow the comparisons, which need the arranged state, and come before the
        // assertions below: one of those ending the test early would otherwise leave the
        // destructors with locked or shared arrays.
        c.tidy(scene);
        // The failure describes itself, the platform's code included.
        ComPtr<IErrorInfo> error;
        // GetErrorInfo hands over the thread's error object and clears it, so one case cannot pass
        // on the description of the case before.
        ASSERT_EQ(GetErrorInfo(0, error.Put()), S_OK);
        BSTR description = nullptr;
        error->GetDescription(&description);
        ASSERT_NE(description, nullptr);
        const std::wstring text(description);
        SysFreeString(description);
        // Searching backwards from position 0 can only match at the very start, so this tests for
        // a prefix.
        EXPECT_EQ(text.rfind(L"ToComplexArray: ", 0), 0u);
        char code[16];
        // DISP_E_ARRAYISLOCKED, for example, becomes "0x8002000D": 10 characters and the
        // terminator, which fit in 16.
        std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(expected));
        EXPECT_NE(text.find(std::wstring(code, code + std::strlen(code))), std::wstring::npos);
    }
}

// A 32-bit process cannot hold a claimed 2^28 doubles and their copy: refused
// before anything is allocated, not read past the few doubles really there.
TEST_F(ToComplexArray, CountBeyondTheAddressSpace) {
    if (sizeof(void*) != 4) GTEST_SKIP() << "every 32-bit count fits a 64-bit address space";
    Variant input, result;
    HoldDoubles(&input.v, {1, 2, 3, 4});
    SAFEARRAY* array = V_ARRAY(&input.v);
    // Only the count in the descriptor changes. 2^28 doubles of 8 bytes are 2^31 bytes, and with a
    // copy of equal size that is 2^32, the whole 32-bit address space.
    array->rgsabound[0].cElements = 0x10000000;
    // Only the output gets a snapshot: one of the input would itself read the 2 GB that the
    // descriptor claims.
    const Snapshot output(result.v);
    EXPECT_EQ(Convert(input.v, &result.v), E_OUTOFMEMORY);
    output.ExpectSame(result.v);
    EXPECT_EQ(array->cLocks, 0u);
    // Restores the true count before input's destructor frees the array. The checks above are
    // EXPECTs, so this line is reached even when one fails.
    array->rgsabound[0].cElements = 4;
}

long long CommittedBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    // GetProcessMemoryInfo needs the structure's size in cb. Should the call fail, the counters
    // stay zero and the function gives 0.
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    // Signed, so that a later reading below the first gives a negative difference and not a huge
    // one.
    return static_cast<long long>(counters.PagefileUsage);
}

// Each call makes a 1.6 MB array; kept by mistake, 200 calls would hold 320 MB.
TEST_F(ToComplexArray, RepeatedCallsKeepNothing) {
    Variant input;
    HoldDoubles(&input.v, ManyBitPatterns(200000));
    // Read after the input is built, so that its own 1.6 MB is not counted as growth.
    const long long start = CommittedBytes();
    for (int i = 0; i < 200; ++i) {
        // Declared inside the loop, so each result is freed before the next call.
        Variant result;
        ASSERT_EQ(Convert(input.v, &result.v), S_OK);
    }
    SAFEARRAY* locked = DoubleArray({1, 2});
    SafeArrayLock(locked);
    for (int i = 0; i < 200; ++i) {
        // A plain VARIANT and not the owning Variant: all 200 failing calls share one locked
        // array, which is freed once after the loop.
        VARIANT output;
        V_VT(&output) = VT_ARRAY | VT_R8;
        V_ARRAY(&output) = locked;
        ASSERT_EQ(Convert(input.v, &output), DISP_E_ARRAYISLOCKED);
    }
    // Must come before the destroy, which refuses an array that is still locked.
    SafeArrayUnlock(locked);
    SafeArrayDestroy(locked);
    // 64 << 20 is 67,108,864 bytes: room for memory the heap keeps for itself, yet far below the
    // 320 MB that either loop would leave if its arrays were kept. Spread over 200 calls it is
    // about 335 KB each, so smaller leftovers pass unnoticed.
    EXPECT_LT(CommittedBytes() - start, 64ll << 20);
}

}  // namespace
