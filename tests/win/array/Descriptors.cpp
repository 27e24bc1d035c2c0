// The array members early-bound against descriptors a buggy or hostile
// caller makes: bounds that overflow, counts beyond the address space, arrays
// of other types labelled as numbers. The numbers really there end at a
// no-access page, so any read past them faults. Every member that takes an
// array gets the same descriptors: each refusal answers the member's code
// (E_INVALIDARG from IComplexMath, DISP_E_TYPEMISMATCH from the Calculator)
// with the input's descriptor and data and the output as they were; the
// descriptors a correct caller makes, by hand or by the platform, still
// convert.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Guarded.h"
#include "Server.h"

namespace {

constexpr ULONG kDoubles = 4;
const double kValues[kDoubles] = {1.5, -0.0, 3e300, -2.5e-7};

// A descriptor of the test's own with room for the element type that
// FADF_HAVEVARTYPE says sits in the 4 bytes before it.
struct HandMade {
    DWORD Padding[3];
    DWORD StoredType;
    SAFEARRAY Array;
};
static_assert(offsetof(HandMade, Array) - offsetof(HandMade, StoredType) == 4);

struct Case {
    const char* Name;
    USHORT Features;
    VARTYPE StoredType;  // written before the descriptor
    ULONG Count;
    LONG LowerBound;
    bool Converts;
    bool Only32;  // the refusal needs a 32-bit address space
};

const Case kHandMade[] = {
    {"bounds overflow: 0x7fffffff from 0x7fffffff", 0, 0, 0x7FFFFFFF, 0x7FFFFFFF, false, false},
    {"bounds overflow: 0xffffffff from 1", 0, 0, 0xFFFFFFFF, 1, false, false},
    {"bounds overflow: 0xffffffff from 0", 0, 0, 0xFFFFFFFF, 0, false, false},
    {"bounds overflow: the last index one past", 0, 0, 2, 0x7FFFFFFF, false, false},
    {"bytes beyond a 32-bit address space", 0, 0, 0xFFFFFFFF, static_cast<LONG>(0x80000000), false, true},
    {"strings", FADF_BSTR | FADF_HAVEVARTYPE, VT_BSTR, kDoubles, 0, false, false},
    {"strings without a stored type", FADF_BSTR, 0, kDoubles, 0, false, false},
    {"interfaces", FADF_UNKNOWN, 0, kDoubles, 0, false, false},
    {"dispatch interfaces", FADF_DISPATCH, 0, kDoubles, 0, false, false},
    {"VARIANTs", FADF_VARIANT, 0, kDoubles, 0, false, false},
    {"records", FADF_RECORD, 0, kDoubles, 0, false, false},
    {"interfaces of an IID", FADF_HAVEIID, 0, kDoubles, 0, false, false},
    {"stored type 64-bit integers", FADF_HAVEVARTYPE, VT_I8, kDoubles, 0, false, false},
    {"stored type dates", FADF_HAVEVARTYPE, VT_DATE, kDoubles, 0, false, false},
    {"doubles among other flags", FADF_HAVEVARTYPE | FADF_BSTR, VT_R8, kDoubles, 0, false, false},
    // What a correct caller makes converts as before.
    {"no features", 0, 0, kDoubles, 0, true, false},
    {"stored type doubles", FADF_HAVEVARTYPE, VT_R8, kDoubles, 0, true, false},
    {"static, fixed size", FADF_STATIC | FADF_FIXEDSIZE, 0, kDoubles, 0, true, false},
    {"the last index 0x7fffffff", 0, 0, kDoubles, 0x7FFFFFFC, true, false},
    {"lowest lower bound", 0, 0, kDoubles, static_cast<LONG>(0x80000000), true, false},
    {"no elements at the highest lower bound", 0, 0, 0, 0x7FFFFFFF, true, false},
};

// The output: a VARIANT the test can compare byte for byte.
VARIANT Sentinel() {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_I4;
    V_I4(&v) = 4321;
    return v;
}

cmtest::ComPtr<ICalculator> CreateCalculator() {
    cmtest::ComPtr<IClassFactory> factory;
    cmtest::ComPtr<ICalculator> calculator;
    if (SUCCEEDED(cmtest::Server::Instance().GetClassObject(&CLSID_Calculator, &IID_IClassFactory, factory.PutVoid())))
        factory->CreateInstance(nullptr, IID_ICalculator, calculator.PutVoid());
    return calculator;
}

// The parts of the ComplexNumber elements of a Calculator's result.
bool NumberParts(const VARIANT& output, std::vector<double>& parts) {
    if (V_VT(&output) != (VT_ARRAY | VT_VARIANT)) return false;
    const SAFEARRAY* numbers = V_ARRAY(&output);
    const auto* elements = static_cast<const VARIANT*>(numbers->pvData);
    for (ULONG i = 0; i < numbers->rgsabound[0].cElements; ++i) {
        if (V_VT(&elements[i]) != VT_DISPATCH) return false;
        cmtest::ComPtr<IComplexNumber> number;
        double re = 0, im = 0;
        if (FAILED(V_DISPATCH(&elements[i])->QueryInterface(IID_IComplexNumber, number.PutVoid())) ||
            FAILED(number->get_Re(&re)) || FAILED(number->get_Im(&im)))
            return false;
        parts.push_back(re);
        parts.push_back(im);
    }
    return true;
}

class Descriptors : public ::testing::Test {
protected:
    void SetUp() override {
        cmtest::FailOnFaults();
        math_ = cmtest::Server::Instance().Create();
        ASSERT_TRUE(math_);
        calculator_ = CreateCalculator();
        ASSERT_TRUE(calculator_);
        ASSERT_TRUE(data_.Valid());
        std::memcpy(data_.Data(), kValues, sizeof kValues);
    }

    // Every array member's call on `array` labelled VT_ARRAY | label,
    // checked: refused with everything as it was, or converted into the
    // doubles that are really there. IComplexMath takes doubles only.
    void Expect(SAFEARRAY* array, bool converts, VARTYPE label = VT_R8) {
        VARIANT input;
        V_VT(&input) = static_cast<VARTYPE>(VT_ARRAY | label);
        V_ARRAY(&input) = array;
        const std::string descriptor(reinterpret_cast<const char*>(array), sizeof(SAFEARRAY));
        for (const bool records : {true, false}) {
            SCOPED_TRACE(records ? "IComplexMath.ToComplexArray" : "Calculator.ToComplexArray");
            VARIANT output = Sentinel();
            const VARIANT before = output;
            const HRESULT hr =
                records ? math_->ToComplexArray(input, &output) : calculator_->ToComplexArray(input, &output);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(array), sizeof(SAFEARRAY)), descriptor)
                << "the input's descriptor changed";
            EXPECT_EQ(std::memcmp(data_.Data(), kValues, sizeof kValues), 0) << "the input's data changed";
            if (!converts || (records && label != VT_R8)) {
                EXPECT_EQ(hr, records ? E_INVALIDARG : DISP_E_TYPEMISMATCH);
                EXPECT_EQ(std::memcmp(&output, &before, sizeof output), 0) << "the output changed";
                continue;
            }
            ASSERT_EQ(hr, S_OK);
            const ULONG expected = array->rgsabound[0].cElements / 2;
            if (records) {
                ASSERT_EQ(V_VT(&output), VT_ARRAY | VT_RECORD);
                const SAFEARRAY* converted = V_ARRAY(&output);
                EXPECT_EQ(converted->rgsabound[0].cElements, expected);
                if (expected > 0) {
                    EXPECT_EQ(std::memcmp(converted->pvData, kValues, expected * 16), 0);
                }
            } else {
                std::vector<double> parts;
                ASSERT_TRUE(NumberParts(output, parts));
                ASSERT_EQ(parts.size(), 2 * size_t{expected});
                for (size_t i = 0; i < parts.size(); ++i) EXPECT_TRUE(cmtest::SameValue(parts[i], kValues[i])) << i;
            }
            VariantClear(&output);
        }
    }

    cmtest::ComPtr<IComplexMath> math_;
    cmtest::ComPtr<ICalculator> calculator_;
    cmtest::Guarded data_{sizeof kValues};
};

TEST_F(Descriptors, HandMade) {
    for (const Case& c : kHandMade) {
        SCOPED_TRACE(c.Name);
        if (c.Only32 && sizeof(void*) != 4) continue;  // a 64-bit process would read what the caller claims
        HandMade made = {};
        made.StoredType = c.StoredType;
        made.Array.cDims = 1;
        made.Array.fFeatures = c.Features;
        made.Array.cbElements = sizeof(double);
        made.Array.pvData = data_.Data();
        made.Array.rgsabound[0] = {c.Count, c.LowerBound};
        Expect(&made.Array, c.Converts);
    }
}

// Descriptors the platform makes for other element types, with the test's
// doubles as their data and held as doubles: refused wherever their elements
// are 8 bytes long, as strings and interfaces are in a 64-bit process.
TEST_F(Descriptors, MadeByThePlatform) {
    const struct {
        const char* Name;
        VARTYPE Type;
        bool Converts;
    } cases[] = {
        {"doubles", VT_R8, true},         {"strings", VT_BSTR, false},     {"interfaces", VT_UNKNOWN, false},
        {"dispatch", VT_DISPATCH, false}, {"VARIANTs", VT_VARIANT, false}, {"64-bit integers", VT_I8, false},
        {"currency", VT_CY, false},       {"dates", VT_DATE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        SAFEARRAY* array = nullptr;
        ASSERT_EQ(SafeArrayAllocDescriptorEx(c.Type, 1, &array), S_OK);
        void* const ownData = array->pvData;
        const ULONG elementSize = array->cbElements;
        array->rgsabound[0] = {kDoubles, 0};
        array->pvData = data_.Data();
        array->cbElements = sizeof(double);
        Expect(array, c.Converts);
        array->pvData = ownData;
        array->cbElements = elementSize;
        SafeArrayDestroyDescriptor(array);
    }
    // And as the platform creates them, data and all, in the same sizes.
    for (LONG lowerBound : {0L, 0x7FFFFFFCL, static_cast<LONG>(0x80000000)}) {
        SCOPED_TRACE(lowerBound);
        SAFEARRAYBOUND bound = {kDoubles, lowerBound};
        SAFEARRAY* array = SafeArrayCreate(VT_R8, 1, &bound);
        ASSERT_NE(array, nullptr);
        std::memcpy(array->pvData, kValues, sizeof kValues);
        void* const own = array->pvData;
        array->pvData = data_.Data();  // the same doubles, at the guard page
        Expect(array, true);
        array->pvData = own;
        SafeArrayDestroy(array);
    }
    SAFEARRAY* vector = SafeArrayCreateVector(VT_R8, 0, kDoubles);
    ASSERT_NE(vector, nullptr);
    void* const own = vector->pvData;
    vector->pvData = data_.Data();
    Expect(vector, true);
    vector->pvData = own;
    SafeArrayDestroy(vector);
}

// Arrays the platform makes for one type, held as another of the same
// element size: their elements' bits would be read as numbers (pointers of
// strings and interfaces, the other type's numbers, records as VARIANTs
// holding a pointer).
TEST_F(Descriptors, RelabelledByTheCaller) {
    constexpr VARTYPE pointerSized = sizeof(void*) == 8 ? VT_R8 : VT_I4;
    const struct {
        const char* Name;
        VARTYPE Made, Label;
    } cases[] = {
        {"strings", VT_BSTR, pointerSized},
        {"interfaces", VT_UNKNOWN, pointerSized},
        {"dispatch", VT_DISPATCH, pointerSized},
        {"32-bit integers as reals", VT_I4, VT_R4},
        {"reals as 32-bit integers", VT_R4, VT_I4},
        {"64-bit integers as doubles", VT_I8, VT_R8},
        {"doubles as 64-bit integers", VT_R8, VT_I8},
        {"currency as doubles", VT_CY, VT_R8},
        {"dates as doubles", VT_DATE, VT_R8},
        {"booleans as 16-bit integers", VT_BOOL, VT_I2},
        {"VARIANTs as decimals", VT_VARIANT, sizeof(VARIANT) == sizeof(DECIMAL) ? VT_DECIMAL : VT_R8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        SAFEARRAY* array = SafeArrayCreateVector(c.Made, 0, kDoubles);
        ASSERT_NE(array, nullptr);
        Expect(array, false, c.Label);
        SafeArrayDestroy(array);
    }

    // Records whose bytes, read as 16-byte VARIANTs (a 32-bit process), are
    // a VT_BYREF | VT_R8 pointing at 0x10, and the same as decimals.
    const uint64_t bits[4] = {VT_BYREF | VT_R8, 0x10, VT_BYREF | VT_R8, 0x10};
    SAFEARRAY* doubles = SafeArrayCreateVector(VT_R8, 0, 4);
    ASSERT_NE(doubles, nullptr);
    std::memcpy(doubles->pvData, bits, sizeof bits);
    VARIANT input, records;
    V_VT(&input) = VT_ARRAY | VT_R8;
    V_ARRAY(&input) = doubles;
    VariantInit(&records);
    ASSERT_EQ(math_->ToComplexArray(input, &records), S_OK);
    for (const VARTYPE label : {VT_VARIANT, VT_DECIMAL, VT_R8}) {
        SCOPED_TRACE(label);
        Expect(V_ARRAY(&records), false, label);
    }
    VariantClear(&records);
    SafeArrayDestroy(doubles);
}

// A genuine array whose numbers cannot all be held in a 32-bit address
// space: E_OUTOFMEMORY with a description, nothing made.
TEST_F(Descriptors, TooManyNumbersForMemory) {
    if (sizeof(void*) != 4) GTEST_SKIP() << "a 64-bit process can hold the numbers of any array";
    SAFEARRAYBOUND bound = {0x10000001, 0};
    SAFEARRAY* bytes = SafeArrayCreate(VT_UI1, 1, &bound);
    ASSERT_NE(bytes, nullptr);
    VARIANT input;
    V_VT(&input) = VT_ARRAY | VT_UI1;
    V_ARRAY(&input) = bytes;
    VARIANT output = Sentinel();
    const VARIANT before = output;
    EXPECT_EQ(calculator_->ToComplexArray(input, &output), E_OUTOFMEMORY);
    EXPECT_EQ(std::memcmp(&output, &before, sizeof output), 0);
    cmtest::ComPtr<IErrorInfo> error;
    BSTR description = nullptr;
    ASSERT_EQ(GetErrorInfo(0, error.Put()), S_OK);
    ASSERT_TRUE(SUCCEEDED(error->GetDescription(&description)) && description != nullptr);
    EXPECT_EQ(std::wstring(description).rfind(L"Calculator.ToComplexArray: not enough memory", 0), 0u);
    SysFreeString(description);
    SafeArrayDestroy(bytes);
}

}  // namespace
