// The path arithmetic of self-registration, fed with paths no real module
// could have: folders with dots, no extension, double-byte characters, and
// lengths at the edge of the buffers.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>

#include <gtest/gtest.h>

#include "server/RegistrationPaths.h"

namespace {

using cm::PathCapacity;

// The one refusal expected wherever a path or a result is too long for its buffer, from all four
// routines tested here.
const HRESULT TooLong = HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);

// A double-byte code page of our own: 0x81..0x9F lead a two-byte character
// whose trail byte may be anything, even '.'.
LPSTR WINAPI DoubleByteNext(LPCSTR p) {
    // Plain char may be signed, and then 0x81 would read as -127 and never fall in the lead-byte
    // range.
    const auto lead = static_cast<unsigned char>(*p);
    // Stays on the terminator, as CharNextA does, so a walk along the string cannot run past its
    // end.
    if (lead == 0) return const_cast<LPSTR>(p);
    // A lead byte right before the terminator counts as a single character; stepping by two would
    // jump over the end.
    if (lead >= 0x81 && lead <= 0x9F && p[1] != '\0') return const_cast<LPSTR>(p + 2);
    return const_cast<LPSTR>(p + 1);
}

// Treats every byte as a character, the contrast to DoubleByteNext on the same input.
LPSTR WINAPI ByteNext(LPCSTR p) {
    return const_cast<LPSTR>(*p != '\0' ? p + 1 : p);
}

// Runs ReplaceExtension on a copy and returns the new path, or "failed" for any failing HRESULT.
// The copy is unchecked, so path must be shorter than PathCapacity.
std::string Replaced(std::string path, cm::CharNextRoutine next = CharNextA) {
    char buffer[PathCapacity];
    lstrcpyA(buffer, path.c_str());
    const HRESULT hr = cm::ReplaceExtension(buffer, PathCapacity, cm::TypeLibSuffix, next);
    return SUCCEEDED(hr) ? std::string(buffer) : "failed";
}

// The search for the last '.' covers the whole path, not just the file name, so a dot in a folder
// counts when the name has none. Everything from that dot on is replaced.
TEST(TypeLibFallback, SuffixReplacesFromTheLastDot) {
    const struct {
        const char* Path;
        const char* Expected;
    } cases[] = {
        {"C:\\x\\y\\ComplexMath.dll", "C:\\x\\y\\ComplexMath.tlb"},
        {"C:\\x\\y\\ComplexMath", "C:\\x\\y\\ComplexMath.tlb"},  // no '.': appended
        {"C:\\x.d\\ComplexMath", "C:\\x.tlb"},                   // the only '.' is in a folder
        {"C:\\x.d\\y\\ComplexMath.dll", "C:\\x.d\\y\\ComplexMath.tlb"},
        {"C:\\x\\archive.tar.gz", "C:\\x\\archive.tar.tlb"},
        {"C:\\x\\ComplexMath.", "C:\\x\\ComplexMath.tlb"},
        {".dll", ".tlb"},
        {"", ".tlb"},
    };
    for (const auto& c : cases) EXPECT_EQ(Replaced(c.Path), c.Expected) << c.Path;
}

// The search has to step by character through the routine it is given. In "name\x81.b.dll" the
// bytes 0x81 and '.' pass as one step, so the dot before "dll" is the only one seen.
TEST(TypeLibFallback, DotsInsideDoubleByteCharactersAreNotDots) {
    const struct {
        const char* Path;
        const char* Expected;
    } cases[] = {
        {"C:\\x\\name\x81.", "C:\\x\\name\x81..tlb"},        // the only '.' is a trail byte
        {"C:\\x\\name\x81.b.dll", "C:\\x\\name\x81.b.tlb"},  // a real '.' after it
        {"C:\\x\\\x81.\x81.", "C:\\x\\\x81.\x81..tlb"},      // two trail bytes, no '.'
        {"C:\\x.d\\\x81.name", "C:\\x.tlb"},                 // the folder's '.' is the last real one
        {"C:\\x\\name\x81", "C:\\x\\name\x81.tlb"},          // a lead byte cut off by the end
    };
    for (const auto& c : cases) EXPECT_EQ(Replaced(c.Path, DoubleByteNext), c.Expected) << c.Path;
    // The same bytes read one by one do see the '.'.
    EXPECT_EQ(Replaced("C:\\x\\name\x81.b", ByteNext), "C:\\x\\name\x81.tlb");
}

// What counts is the length of the result, stem plus four for ".tlb", not that of the input: a
// stem of 256 with ".d" is only 258 long, yet would grow to 260.
TEST(TypeLibFallback, RefusesAResultThatDoesNotFit) {
    // Lengths without the null: the buffer holds 259 characters.
    const struct {
        // Includes the three characters of "C:\", which is why 3 is taken off when the path is
        // built.
        std::size_t Stem;  // characters before the extension
        const char* Extension;
        bool Fits;
    } cases[] = {
        {255, ".dll", true},   // 259 -> 259
        {256, ".dll", false},  // 260 could not come from the loader, nor leave as a fallback
        {255, ".d", true},     // 257 -> 259
        {256, ".d", false},    // 258 -> 260
        {255, "", true},       // no '.': 255 + 4
        {256, "", false},
    };
    for (const auto& c : cases) {
        // Larger than the capacity passed on, because the 260-character input needs 261 bytes with
        // its null.
        char buffer[PathCapacity + 8];
        std::string path = "C:\\" + std::string(c.Stem - 3, 'a') + c.Extension;
        ASSERT_LT(path.size(), sizeof buffer);
        lstrcpyA(buffer, path.c_str());
        const HRESULT hr = cm::ReplaceExtension(buffer, PathCapacity, cm::TypeLibSuffix);
        if (c.Fits) {
            EXPECT_EQ(hr, S_OK) << path.size();
            EXPECT_EQ(std::strlen(buffer), c.Stem + 4);
        } else {
            EXPECT_EQ(hr, TooLong) << path.size();
            // A refusal must come before any write, so the caller still has the path it passed in.
            EXPECT_EQ(std::string(buffer), path) << "left as it was";
        }
    }
}

// A backslash, a slash and a colon all count as separators, and the last one stays in the result.
// With none the directory is empty, which is still a success.
TEST(HelpDirectory, EndsAfterTheLastSeparator) {
    const struct {
        const wchar_t* Path;
        const wchar_t* Expected;
    } cases[] = {
        {L"C:\\x\\y\\ComplexMath.dll", L"C:\\x\\y\\"},
        {L"C:ComplexMath.dll", L"C:"},
        {L"ComplexMath.dll", L""},
        {L"", L""},
        {L"C:/x/y/ComplexMath.tlb", L"C:/x/y/"},
        {L"C:\\x/y\\ComplexMath.dll", L"C:\\x/y\\"},
        {L"\\\\host\\share\\ComplexMath.dll", L"\\\\host\\share\\"},
        {L"C:\\x\\y\\", L"C:\\x\\y\\"},
    };
    for (const auto& c : cases) {
        wchar_t dir[PathCapacity];
        ASSERT_EQ(cm::HelpDirectory(c.Path, dir, PathCapacity), S_OK);
        EXPECT_EQ(std::wstring(dir), c.Expected);
    }
}

TEST(HelpDirectory, RefusesAPathLongerThanItsBuffer) {
    // The 9 is "C:\" (3) plus "\b.dll" (6), so 250 letters bring the path to 259.
    const std::wstring fits = L"C:\\" + std::wstring(PathCapacity - 1 - 9, L'a') + L"\\b.dll";  // 259
    ASSERT_EQ(fits.size(), PathCapacity - 1);
    wchar_t dir[PathCapacity];
    ASSERT_EQ(cm::HelpDirectory(fits.c_str(), dir, PathCapacity), S_OK);
    // Only "b.dll" is cut off; the separator before it stays.
    EXPECT_EQ(std::wstring(dir), fits.substr(0, fits.size() - 5));

    // Its directory would be the same 254 characters and would fit, so the limit applies to the
    // path itself and not to the result.
    const std::wstring tooLong = fits + L"x";
    wchar_t untouched[PathCapacity] = L"sentinel";
    EXPECT_EQ(cm::HelpDirectory(tooLong.c_str(), untouched, PathCapacity), TooLong);
    EXPECT_EQ(std::wstring(untouched), L"sentinel");
}

// Each apostrophe is doubled by itself, even next to another: two in a row become four.
TEST(ScriptQuoting, ApostrophesAreWrittenTwice) {
    const struct {
        const wchar_t* Path;
        const wchar_t* Expected;
    } cases[] = {
        {L"C:\\it's here\\ComplexMath.dll", L"C:\\it''s here\\ComplexMath.dll"},
        {L"C:\\O'Neil's\\x.dll", L"C:\\O''Neil''s\\x.dll"},
        {L"''", L"''''"},
        {L"C:\\x\\ComplexMath.dll", L"C:\\x\\ComplexMath.dll"},
        {L"", L""},
    };
    for (const auto& c : cases) {
        // The worst case is 259 apostrophes, doubled to 518 characters, plus the null: 2 * 260 - 1
        // = 519.
        wchar_t out[2 * PathCapacity - 1];
        ASSERT_EQ(cm::DoubleApostrophes(c.Path, out, 2 * PathCapacity - 1), S_OK);
        EXPECT_EQ(std::wstring(out), c.Expected);
    }
}

TEST(ScriptQuoting, TwiceTheLongestPathFitsAndMoreIsRefused) {
    const std::wstring quotes(PathCapacity - 1, L'\'');
    // Filled with 'x' so that a missing terminator or a short result would show in the comparison.
    std::wstring out(2 * PathCapacity - 1, L'x');
    ASSERT_EQ(cm::DoubleApostrophes(quotes.c_str(), out.data(), out.size()), S_OK);
    EXPECT_EQ(std::wstring(out.c_str()), std::wstring(2 * (PathCapacity - 1), L'\''));

    wchar_t small[6] = L"x";
    // Two apostrophes among four characters make six, and the null a seventh. The buffer must keep
    // its "x".
    EXPECT_EQ(cm::DoubleApostrophes(L"a'b'", small, 6), TooLong);  // needs 7
    EXPECT_EQ(std::wstring(small), L"x");
    EXPECT_EQ(cm::DoubleApostrophes(L"a'b", small, 6), S_OK);  // needs 5
    EXPECT_EQ(std::wstring(small), L"a''b");
}

// Module names as the loader would report them.
std::string FakeAnsi;
// These are globals because the loader's signature has no room for a context argument.
// FakeModulePath sets all three before each call.
std::wstring FakeWide;
// Anything but ERROR_SUCCESS makes FakeFileNameA fail; FakeFileNameW does not look at it.
DWORD FakeError = ERROR_SUCCESS;

// The loader's rules: a name that does not fit is cut to the buffer, and the
// full buffer's length is returned.
DWORD WINAPI FakeFileNameA(HMODULE, LPSTR buffer, DWORD size) {
    if (FakeError != ERROR_SUCCESS) {
        SetLastError(FakeError);
        return 0;
    }
    // Leaves a place for the null, so size must be at least 1: zero would wrap around.
    const std::size_t n = std::min<std::size_t>(FakeAnsi.size(), size - 1);
    std::memcpy(buffer, FakeAnsi.data(), n);
    buffer[n] = '\0';
    if (FakeAnsi.size() >= size) SetLastError(ERROR_INSUFFICIENT_BUFFER);
    // A name of exactly size characters counts as cut, since its null has no place. With size 260,
    // a 259-character name returns 259, and one of 260 is cut to 259 and returns 260.
    return FakeAnsi.size() >= size ? size : static_cast<DWORD>(n);
}

DWORD WINAPI FakeFileNameW(HMODULE, LPWSTR buffer, DWORD size) {
    const std::size_t n = std::min<std::size_t>(FakeWide.size(), size - 1);
    std::wmemcpy(buffer, FakeWide.data(), n);
    buffer[n] = L'\0';
    return FakeWide.size() >= size ? size : static_cast<DWORD>(n);
}

// Returns only ModulePath's verdict; the two names are dropped. The default error also clears one
// left by an earlier call.
HRESULT FakeModulePath(const std::string& ansi, const std::wstring& wide, DWORD error = ERROR_SUCCESS) {
    FakeAnsi = ansi;
    FakeWide = wide;
    FakeError = error;
    char a[PathCapacity];
    wchar_t w[PathCapacity];
    return cm::ModulePath(nullptr, a, w, FakeFileNameA, FakeFileNameW);
}

TEST(ModulePath, RefusesNamesThatDoNotNameTheFile) {
    // Three characters for "C:\", 252 letters and four for ".dll" make 259, the longest name that
    // fits with its null.
    const std::string longest = "C:\\" + std::string(PathCapacity - 1 - 3 - 4, 'a') + ".dll";  // 259
    const std::wstring longestWide(longest.begin(), longest.end());
    EXPECT_EQ(FakeModulePath(longest, longestWide), S_OK);
    EXPECT_EQ(FakeModulePath(longest + "x", longestWide + L"x"), TooLong) << "a cut name";
    // The narrow name has '?' where the wide one has a letter the code page lacks. No file name
    // can contain '?', so that path would not lead back to the module.
    EXPECT_EQ(FakeModulePath("C:\\x\\?.dll", L"C:\\x\\\u03A9.dll"), HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION))
        << "a character outside the code page";
    EXPECT_EQ(FakeModulePath("", L"", ERROR_MOD_NOT_FOUND), HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
}

// Leaves out the last two arguments, so ModulePath's default routines are used on the running
// program.
TEST(ModulePath, OfThisProgram) {
    char ansi[PathCapacity];
    wchar_t wide[PathCapacity], real[PathCapacity];
    ASSERT_EQ(cm::ModulePath(nullptr, ansi, wide), S_OK);
    GetModuleFileNameW(nullptr, real, PathCapacity);
    EXPECT_EQ(std::wstring(wide), real);
    // Equal lengths hold only if each character of the program's path takes one byte in the code
    // page.
    EXPECT_EQ(std::strlen(ansi), std::wcslen(wide));
}

}  // namespace
