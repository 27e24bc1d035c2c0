// Registration's walk over a class table of the test's own: which rows it
// registers, in what order, where it stops, the component categories it
// records, and the type library it registers after the rows. The type
// library is the real DLL's; the rows' routines are the test's. Runs in the
// scratch prefix: it writes the machine's classes.
#include <windows.h>

#include <comcat.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ComplexMath_h.h"
#include "Server.h"
#include "server/Registration.h"

namespace cm {
// The fixture fills in the table and both module handles before each test, because registration
// reads them from this one shared object.
ServerModule Module;  // the part of the module that registration reads
}

namespace {

// Three classes of the test's own and two categories.
const CLSID ClassA = {0x5E1D7A01, 0x3C2B, 0x4D4E, {0x9F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x01}};
const CLSID ClassB = {0x5E1D7A01, 0x3C2B, 0x4D4E, {0x9F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x02}};
const CLSID ClassC = {0x5E1D7A01, 0x3C2B, 0x4D4E, {0x9F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x03}};
const GUID Implemented = {0x5E1D7A02, 0x3C2B, 0x4D4E, {0x9F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x11}};
const GUID Required = {0x5E1D7A02, 0x3C2B, 0x4D4E, {0x9F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x12}};

// The row routines log here in call order, a letter for the class and + or - for register or
// unregister, so one comparison checks both which rows ran and their order.
std::vector<std::string> Calls;
HRESULT AResult = S_OK;

// The call is logged before the result is returned, so a failing call still shows up in Calls.
HRESULT RegisterA(BOOL doRegister) {
    Calls.push_back(doRegister ? "A+" : "A-");
    return AResult;
}
HRESULT RegisterB(BOOL doRegister) {
    Calls.push_back(doRegister ? "B+" : "B-");
    return S_OK;
}
HRESULT RegisterC(BOOL doRegister) {
    Calls.push_back(doRegister ? "C+" : "C-");
    return S_OK;
}
// A non-null description makes the walk pass over the row, so neither B+ nor B- is expected in any
// test.
const wchar_t* Described() {
    return L"registered elsewhere";
}
// Row C has a description routine that returns null, while row A has no routine at all; the walk
// must treat both as undescribed and register them.
const wchar_t* NotDescribed() {
    return nullptr;
}

// Type 1 is expected under the class's Implemented Categories key and type 2 under Required
// Categories; the entry with type 0 ends the list.
const cm::CategoryEntry CategoriesOfC[] = {{1, &Implemented}, {2, &Required}, {0, nullptr}};
const cm::CategoryEntry* NoCategories() {
    return nullptr;
}
const cm::CategoryEntry* CCategories() {
    return CategoriesOfC;
}
void NoHook(bool) {}

// The order of rows matters: A comes before C so that a failure in A can show that C is not
// reached. The row with a null class id ends the table.
cm::ClassTableRow Table[] = {
    {&ClassA, RegisterA, nullptr, nullptr, nullptr, NoCategories, NoHook},
    {&ClassB, RegisterB, nullptr, nullptr, Described, NoCategories, NoHook},
    {&ClassC, RegisterC, nullptr, nullptr, NotDescribed, CCategories, NoHook},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// An empty result means version 1.0 of the library is not registered. The caller owns the returned
// BSTR, so the text is copied before it is freed.
std::wstring RegisteredTypeLibPath() {
    BSTR path = nullptr;
    if (FAILED(QueryPathOfRegTypeLib(LIBID_ComplexMathLib, 1, 0, 0, &path))) return L"";
    std::wstring text(path, SysStringLen(path));
    SysFreeString(path);
    return text;
}

// Any failure to open counts as absent, not just a missing key.
bool HasKey(const std::wstring& path) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

std::wstring Text(const GUID& guid) {
    // The braced form of a GUID takes 38 characters plus the terminator, 39 in all, so 40 is
    // enough.
    wchar_t text[40];
    StringFromGUID2(guid, text, 40);
    return text;
}

// For ClassC, "Implemented" and Implemented this gives
// CLSID\{5E1D7A01-3C2B-4D4E-9F10-213243546503}\Implemented
// Categories\{5E1D7A02-3C2B-4D4E-9F10-213243546511}.
std::wstring CategoryKey(const CLSID& clsid, const wchar_t* kind, const GUID& category) {
    return L"CLSID\\" + Text(clsid) + L"\\" + kind + L" Categories\\" + Text(category);
}

class RegistrationWalk : public ::testing::Test {
protected:
    void SetUp() override {
        const HMODULE server = cmtest::Server::Instance().Module();
        cm::Module.ClassTable = Table;
        cm::Module.ModuleHandle = server;
        cm::Module.TypeLibModule = server;
        wchar_t file[MAX_PATH];
        GetModuleFileNameW(server, file, MAX_PATH);
        ServerFile = file;
        Calls.clear();
        AResult = S_OK;
    }
    // Runs even when an assertion ended the test early, so a registered type library does not
    // carry over into the next test's empty-path check. RegisterC writes no keys itself; the tree
    // delete clears whatever the category entries left under its class key.
    void TearDown() override {
        cm::UnregisterAll();
        RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"CLSID\\" + Text(ClassC)).c_str());
    }
    std::wstring ServerFile;
};

TEST_F(RegistrationWalk, RegistersTheRowsWithoutADescriptionThenTheTypeLibrary) {
    // Without this precondition, a path found later could not be credited to RegisterAll.
    ASSERT_EQ(RegisteredTypeLibPath(), L"") << "the prefix had the type library registered already";
    EXPECT_EQ(cm::RegisterAll(), S_OK);
    EXPECT_EQ(Calls, (std::vector<std::string>{"A+", "C+"}));
    EXPECT_EQ(RegisteredTypeLibPath(), ServerFile);
    EXPECT_TRUE(HasKey(CategoryKey(ClassC, L"Implemented", Implemented)));
    EXPECT_TRUE(HasKey(CategoryKey(ClassC, L"Required", Required)));
    EXPECT_FALSE(HasKey(CategoryKey(ClassC, L"Implemented", Required)));

    Calls.clear();
    EXPECT_EQ(cm::UnregisterAll(), S_OK);
    // Unregistration walks the table in the same forward order, and skips B as well.
    EXPECT_EQ(Calls, (std::vector<std::string>{"A-", "C-"}));
    EXPECT_EQ(RegisteredTypeLibPath(), L"");
    EXPECT_FALSE(HasKey(CategoryKey(ClassC, L"Implemented", Implemented)));
    EXPECT_FALSE(HasKey(CategoryKey(ClassC, L"Required", Required)));
}

TEST_F(RegistrationWalk, AFailingRowStopsRegistrationButNotUnregistration) {
    AResult = E_ACCESSDENIED;
    EXPECT_EQ(cm::RegisterAll(), E_ACCESSDENIED);
    EXPECT_EQ(Calls, (std::vector<std::string>{"A+"}));
    EXPECT_EQ(RegisteredTypeLibPath(), L"") << "no type library after a failing row";
    EXPECT_FALSE(HasKey(CategoryKey(ClassC, L"Implemented", Implemented)));

    Calls.clear();
    // AResult is still E_ACCESSDENIED, so RegisterA fails here too, yet the walk goes on to C and
    // reports S_OK.
    EXPECT_EQ(cm::UnregisterAll(), S_OK);
    EXPECT_EQ(Calls, (std::vector<std::string>{"A-", "C-"}));
}

TEST_F(RegistrationWalk, TheTypeLibraryFollowsTheModuleItNames) {
    // A module without a type library, and no file with the suffix beside
    // it: this test program. The load failure is the outcome, after the rows.
    cm::Module.TypeLibModule = GetModuleHandleW(nullptr);
    const HRESULT hr = cm::RegisterAll();
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    // The rows that ran are not rolled back when the type library fails: no A- or C- follows.
    EXPECT_EQ(Calls, (std::vector<std::string>{"A+", "C+"}));
    EXPECT_EQ(RegisteredTypeLibPath(), L"");
    EXPECT_EQ(cm::UnregisterAll(), S_OK);
}

// Run by registration.sh with the category manager's class key removed.
TEST_F(RegistrationWalk, DISABLED_WithoutTheCategoryManagerTheCategoriesAreLeftOut) {
    // The DISABLED_ prefix keeps this out of ordinary runs. The test means something only if the
    // manager cannot be created, so that is checked first.
    ICatRegister* manager = nullptr;
    ASSERT_TRUE(FAILED(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_ICatRegister, reinterpret_cast<void**>(&manager))))
        << "the category manager is there";
    // A missing category manager is not an error: the rows and the type library are still
    // registered.
    EXPECT_EQ(cm::RegisterAll(), S_OK);
    EXPECT_EQ(Calls, (std::vector<std::string>{"A+", "C+"}));
    EXPECT_EQ(RegisteredTypeLibPath(), ServerFile);
    EXPECT_FALSE(HasKey(CategoryKey(ClassC, L"Implemented", Implemented)));
    EXPECT_EQ(cm::UnregisterAll(), S_OK);
    EXPECT_EQ(RegisteredTypeLibPath(), L"");
}

}  // namespace
