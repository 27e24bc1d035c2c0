// The Calculator's one member table (resources/CalculatorMembers.h) against
// the type library built from it: in vtable order, each member's name,
// dispatch id and parameters (names and count, the result included), and no
// member the table lacks.
#include <windows.h>

#include <oaidl.h>

#include <string>
#include <vector>

#include "Server.h"

namespace {

// Holds what one member must look like in the type library. The macros below fill it by position,
// so a row that stops after Parameters keeps Optional at 0.
struct Row {
    const wchar_t* Name;
    DISPID Id;
    std::vector<std::wstring> Parameters;  // the inputs; then the result
    SHORT Optional = 0;                    // cParamsOpt: -1 for a [vararg] member
};

const std::vector<Row>& Table() {
    // Each CM_ macro expands to one initializer with its trailing comma, so including the header
    // writes the rows in the header's own order. That order matters, because the test pairs row i
    // with function i.
    static const std::vector<Row> rows = {
#define CM_PAIR(Name, Id, Function, Help, First, Second) {L## #Name, Id, {L## #First, L## #Second}},
#define CM_BINARY(Name, Id, Function, Help) {L## #Name, Id, {L"a", L"b"}},
#define CM_REAL(Name, Id, Function, Help) {L## #Name, Id, {L"a"}},
#define CM_UNARY(Name, Id, Function, Help) {L## #Name, Id, {L"a"}},
#define CM_GUARDED CM_UNARY
#define CM_ARRAY(Name, Id, Help) {L## #Name, Id, {L"values"}},
#define CM_TEXT(Name, Id, Help) {L## #Name, Id, {L"text"}},
#define CM_FUNCTION CM_UNARY
#define CM_FUNCTION2(Name, Id, Function, Help, First, Second) {L## #Name, Id, {L## #First, L## #Second}},
#define CM_PREDICATE CM_UNARY
#define CM_COMPARISON CM_BINARY
#define CM_FORMAT(Name, Id, Help) {L## #Name, Id, {L"z", L"digits", L"suffix"}, 2},
#define CM_VARARG(Name, Id, Function, Help) {L## #Name, Id, {L"operands"}, -1},
#include "CalculatorMembers.h"
    };
    return rows;
}

TEST(CalculatorTable, AgreesWithTheTypeLibrary) {
    cmtest::ComPtr<ITypeLib> library;
    ASSERT_EQ(LoadTypeLibEx(cmtest::BesideProgram(L"ComplexMath.tlb").c_str(), REGKIND_NONE, library.Put()), S_OK);
    cmtest::ComPtr<ITypeInfo> dispatch, info;
    ASSERT_EQ(library->GetTypeInfoOfGuid(IID_ICalculator, dispatch.Put()), S_OK);
    // The vtable view of the dual interface: its own functions, in order.
    HREFTYPE reference = 0;
    // Index -1 asks a dual interface for its other view. There the result is still a retval
    // parameter, which the counts below rely on; the dispatch view turns it into the return value.
    ASSERT_EQ(dispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &reference), S_OK);
    ASSERT_EQ(dispatch->GetRefTypeInfo(reference, info.Put()), S_OK);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
    // The count is copied out because attributes may not be read after ReleaseTypeAttr.
    const UINT functions = attributes->cFuncs;
    info->ReleaseTypeAttr(attributes);
    // Equal sizes rule out a member that the table lacks, and keep Table()[i] in range in the
    // loop.
    ASSERT_EQ(functions, Table().size());
    for (UINT i = 0; i < functions; ++i) {
        const Row& row = Table()[i];
        SCOPED_TRACE(std::string(row.Name, row.Name + lstrlenW(row.Name)));
        FUNCDESC* function = nullptr;
        ASSERT_EQ(info->GetFuncDesc(i, &function), S_OK);
        EXPECT_EQ(function->memid, row.Id);
        // A row with inputs a and b expects 3 here, and 4 names from GetNames below, which also
        // counts the member's own name.
        EXPECT_EQ(function->cParams, static_cast<SHORT>(row.Parameters.size() + 1)) << "the inputs and the result";
        EXPECT_EQ(function->cParamsOpt, row.Optional);
        EXPECT_TRUE(function->lprgelemdescParam[function->cParams - 1].paramdesc.wParamFlags & PARAMFLAG_FRETVAL);
        BSTR names[8] = {};
        UINT count = 0;
        EXPECT_EQ(info->GetNames(function->memid, names, 8, &count), S_OK);
        // This has to stop the test on a mismatch, since the loop below reads names[p + 1] for
        // every input.
        ASSERT_EQ(count, row.Parameters.size() + 2) << "name, inputs, result";
        EXPECT_STREQ(names[0], row.Name);
        // Case is ignored for parameters because a type library keeps one spelling for names that
        // differ only in case, so another member's spelling may win.
        for (size_t p = 0; p < row.Parameters.size(); ++p)
            EXPECT_EQ(lstrcmpiW(names[p + 1], row.Parameters[p].c_str()), 0) << p;
        for (UINT k = 0; k < count; ++k) SysFreeString(names[k]);
        info->ReleaseFuncDesc(function);
    }
}

}  // namespace
