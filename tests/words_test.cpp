// Which language Zodado speaks: the matching of the user's display languages
// against Zodado's (a rule), and the list as Windows gives it, through the
// seam (Wine makes its list from the Unix locale alone, one language long;
// tests/desktop/test_languages.py runs the real list under real locales).
#include <string>
#include <vector>

#include "base/base.h"
#include "base/winapi.h"
#include "prefs/hotkeys.h"
#include "prefs/settings.h"
#include "resource.h"
#include "support.h"

using namespace std::string_literals;

namespace {

// The tags of Zodado's language files.
const std::vector<std::wstring> ZODADO_TAGS = {L"cs", L"de", L"el", L"en", L"es",    L"fr",    L"hu",
                                               L"it", L"ja", L"ko", L"nl", L"pl",    L"pt-BR", L"pt-PT",
                                               L"ru", L"sv", L"tr", L"uk", L"zh-CN", L"zh-TW"};

bool zodadoHas(const wchar_t* tag)
{
    for (const std::wstring& have : ZODADO_TAGS)
        if (CompareStringOrdinal(have.c_str(), -1, tag, -1, TRUE) == CSTR_EQUAL)
            return true;
    return false;
}

bool onlyEnglish(const wchar_t* tag)
{
    return CompareStringOrdinal(tag, -1, L"en", -1, TRUE) == CSTR_EQUAL;
}

bool nothing(const wchar_t*)
{
    return false;
}

std::string narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += c ? static_cast<char>(c) : '|';
    return out;
}

std::wstring matched(const std::wstring& preferred, bool (*has)(const wchar_t*) = zodadoHas)
{
    wchar_t tag[LOCALE_NAME_MAX_LENGTH] = L"?";
    std::wstring list = preferred + L'\0';
    if (!matchLanguage(list.c_str(), has, tag, LOCALE_NAME_MAX_LENGTH))
        return L"(none)";
    // Resource names compare without regard to case; the table writes Zodado's tags.
    for (const std::wstring& have : ZODADO_TAGS)
        if (CompareStringOrdinal(have.c_str(), -1, tag, -1, TRUE) == CSTR_EQUAL)
            return have;
    return tag;
}

}  // namespace

// Each preferred language with its parents, then the next one, then English.
TEST(LanguageMatch, TheFirstLanguageZodadoHasWithItsParentsElseEnglish)
{
    struct Case {
        std::wstring preferred;  // the user's display languages, each ended by a NUL
        const wchar_t* language;
    } cases[] = {
        {L"de-DE\0"s, L"de"},
        {L"de-CH\0"s, L"de"},
        {L"es-MX\0"s, L"es"},
        {L"fr-CA\0"s, L"fr"},
        {L"uk-UA\0"s, L"uk"},
        {L"ru-UA\0"s, L"ru"},
        {L"en-GB\0"s, L"en"},
        {L"EN-us\0"s, L"en"},  // tags compare without regard to case
        {L"zh-TW\0"s, L"zh-TW"},
        // Traditional characters: Hong Kong and Macao read Taiwan's words.
        {L"zh-HK\0"s, L"zh-TW"},
        {L"zh-MO\0"s, L"zh-TW"},
        {L"zh-Hant-HK\0"s, L"zh-TW"},
        {L"zh-Hant\0"s, L"zh-TW"},
        // Simplified: Singapore reads China's, and so does Chinese named alone.
        {L"zh-SG\0"s, L"zh-CN"},
        {L"zh-Hans-SG\0"s, L"zh-CN"},
        {L"zh-CN\0"s, L"zh-CN"},
        {L"zh\0"s, L"zh-CN"},
        // Brazil and Portugal each their own; every other country Portugal's.
        {L"pt-BR\0"s, L"pt-BR"},
        {L"pt-PT\0"s, L"pt-PT"},
        {L"pt-AO\0"s, L"pt-PT"},
        {L"pt\0"s, L"pt-PT"},
        {L"ko-KR\0"s, L"ko"},
        {L"el-GR\0"s, L"el"},
        // A language Zodado lacks gives way to the next one, not to English.
        {L"fi-FI\0sv-FI\0en-US\0"s, L"sv"},
        {L"fi-FI\0ca-ES\0"s, L"en"},
        {L"fi-FI\0"s, L"en"},
        {L""s, L"en"},
        {L"\0"s, L"en"},
        // The first one Zodado has wins, whatever comes after it.
        {L"nl-BE\0de-DE\0"s, L"nl"},
        // A tag that is only a hyphen or parts Zodado has nowhere.
        {L"-\0x-private\0ja-JP\0"s, L"ja"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matched(c.preferred), c.language) << narrow(c.preferred);
    // Only what Zodado has counts: with English alone everything is English,
    // and with nothing at all there is no language.
    EXPECT_EQ(matched(L"de-CH\0"s, onlyEnglish), L"en");
    EXPECT_EQ(matched(L"de-CH\0"s, nothing), L"(none)");
}

namespace {

std::wstring fakeList;          // the preferred languages Windows gives, each ended by a NUL
bool fakeListFails = false;     // GetThreadPreferredUILanguages refuses
std::wstring fakeUserLanguage;  // GetUserDefaultUILanguage's, by name

BOOL WINAPI preferredLanguages(DWORD flags, PULONG count, PZZWSTR buffer, PULONG size)
{
    EXPECT_EQ(flags, static_cast<DWORD>(MUI_LANGUAGE_NAME | MUI_MERGE_USER_FALLBACK));
    if (fakeListFails) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ULONG needed = static_cast<ULONG>(fakeList.size()) + 1;
    if (!buffer) {
        *size = needed;
        return TRUE;
    }
    if (*size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    *count = 0;
    for (size_t i = 0; i < fakeList.size(); ++i) {
        buffer[i] = fakeList[i];
        *count += fakeList[i] == L'\0';
    }
    buffer[fakeList.size()] = L'\0';
    *size = needed;
    return TRUE;
}

int WINAPI userLanguageName(LCID, LPWSTR name, int size, DWORD)
{
    if (static_cast<int>(fakeUserLanguage.size()) + 1 > size)
        return 0;
    wcscpy(name, fakeUserLanguage.c_str());
    return static_cast<int>(fakeUserLanguage.size()) + 1;
}

class Words : public ZodadoTest {};

}  // namespace

// Windows' list, through the seam: Zodado speaks the first of the user's
// languages it has. Wine gives a list of one language, the Unix locale's,
// and for a locale without a language number of its own (ru_UA) English,
// while its user's UI language is the locale's: that one goes first when the
// list lacks it (on Windows the user's UI language always heads the list).
TEST_F(Words, TheFirstOfTheUsersLanguagesThatZodadoHasIsSpoken)
{
    struct Case {
        std::wstring list;
        bool listFails;
        const wchar_t* userLanguage;
        const wchar_t* spoken;
    } cases[] = {
        {L"fi-FI\0de-CH\0en-US\0"s, false, L"fi-FI", L"de"},
        {L"fi-FI\0zh-HK\0en-US\0"s, false, L"fi-FI", L"zh-TW"},
        {L"ko-KR\0en-US\0"s, false, L"ko-KR", L"ko"},
        {L"fi-FI\0en-US\0"s, false, L"fi-FI", L"en"},
        {L"en-US\0"s, false, L"ru-UA", L"ru"},  // Wine under ru_UA
        {L""s, false, L"pt-PT", L"pt-PT"},      // an empty list
        {L""s, true, L"uk-UA", L"uk"},          // no list at all
        {L""s, true, L"", L"en"},               // and no name for the user's language
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.list) + " with " + narrow(c.userLanguage));
        fakeList = c.list;
        fakeListFails = c.listFails;
        fakeUserLanguage = c.userLanguage;
        win.GetThreadPreferredUILanguages = preferredLanguages;
        win.LCIDToLocaleName = userLanguageName;
        chooseLanguage();
        std::wstring sentence = loadText(IDS_HIDDEN_VISIBLE), quit = loadText(IDS_MENU_QUIT);
        win = WinApi{};
        ASSERT_TRUE(speakLanguage(c.spoken));
        EXPECT_EQ(sentence, loadText(IDS_HIDDEN_VISIBLE));
        EXPECT_EQ(quit, loadText(IDS_MENU_QUIT));
        ASSERT_TRUE(speakLanguage(L"en"));
        EXPECT_EQ(sentence == loadText(IDS_HIDDEN_VISIBLE), std::wstring(c.spoken) == L"en")
            << "the sentence is English exactly when English is spoken";
    }
}

// The words are unpacked once, at the first text asked for, and every text
// lives as long as the process: the same one each time, terminated.
TEST_F(Words, TextsAreUnpackedOnceAndStayWhereTheyAre)
{
    int unpacked = 0;
    static int* counter = &unpacked;
    win.FindResourceW = [](HMODULE module, LPCWSTR name, LPCWSTR type) WINAPI -> HRSRC {
        ++*counter;
        return FindResourceW(module, name, type);
    };
    const wchar_t* quit = loadText(IDS_MENU_QUIT);
    int afterFirst = unpacked;
    EXPECT_GE(afterFirst, 1);
    EXPECT_STREQ(quit, L"&Quit") << "the tests run under an English locale";
    EXPECT_EQ(loadText(IDS_MENU_QUIT), quit);
    EXPECT_STREQ(loadText(IDS_ERROR_TITLE), L"Great Scott!");
    EXPECT_STREQ(loadText(IDS_ABOUT_CONTACT),
                 L"You are welcome to send comments, feature request\nand bug reports to <zodado@example.org>")
        << "the last string, its line break as a line feed";
    EXPECT_EQ(unpacked, afterFirst) << "no second look at the resources";
    // Numbers no string has: below the first, between two blocks, past the last.
    EXPECT_STREQ(loadText(1), L"");
    EXPECT_STREQ(loadText(IDS_TIP - 1), L"");
    EXPECT_STREQ(loadText(IDS_CMD_BUSY + 1), L"");
    EXPECT_STREQ(loadText(IDS_ABOUT_CONTACT + 1), L"");
    EXPECT_STREQ(loadText(0xFFFF), L"");
}

// A language the exe does not have leaves no words at all (loadText then
// gives empty texts), and cabinet.dll is taken from System32 by its full
// path, never by a bare name that could find one beside zodado.exe.
TEST_F(Words, LanguagesComeOnlyFromTheExeAndCabinetDllOnlyFromSystem32)
{
    EXPECT_FALSE(speakLanguage(L"xx"));
    EXPECT_STREQ(loadText(IDS_MENU_QUIT), L"");
    static std::vector<std::wstring> loaded;
    win.LoadLibraryExW = [](LPCWSTR name, HANDLE file, DWORD flags) WINAPI -> HMODULE {
        loaded.push_back(name);
        return LoadLibraryExW(name, file, flags);
    };
    EXPECT_TRUE(speakLanguage(L"de"));
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    EXPECT_EQ(loaded, std::vector<std::wstring>{std::wstring(system) + L"\\cabinet.dll"});
    EXPECT_STRNE(loadText(IDS_MENU_QUIT), L"&Quit");
    EXPECT_STRNE(loadText(IDS_MENU_QUIT), L"");
}

// A refused hotkey is told in one whole sentence of the language, never a
// name glued to an end: at start (F12 for both hotkeys, a sentence each) and
// at the Settings dialog's OK (F12, and a key that types a character).
TEST_F(Words, EveryRefusalIsOneSentenceOfTheLanguage)
{
    for (const std::wstring& tag : ZODADO_TAGS) {
        SCOPED_TRACE(narrow(tag));
        ASSERT_TRUE(speakLanguage(tag.c_str()));
        shownBoxes.clear();
        Settings.hiddenHotkeyEnabled = Settings.extensionsHotkeyEnabled = 1;
        Settings.hiddenHotkey = VK_F12 | HOTKEY_FLAG_CONTROL << 8;
        Settings.extensionsHotkey = VK_F12 | HOTKEY_FLAG_ALT << 8;
        registerHotkeys();
        ASSERT_EQ(shownBoxes.size(), 1u);
        EXPECT_EQ(shownBoxes[0].text, std::wstring(loadText(IDS_NO_HIDDEN_HOTKEY_DEBUGGER)) + L"\n\n" +
                                          loadText(IDS_NO_EXTENSIONS_HOTKEY_DEBUGGER));
        wchar_t text[512];
        std::wstring types = loadText(IDS_SETTINGS_EXTENSIONS_HOTKEY_TYPES);
        ASSERT_NE(types.find(L"%c"), std::wstring::npos);
        types.replace(types.find(L"%c"), 2, L"\u20AC");
        EXPECT_EQ(hotkeyRefusalText(HOTKEY_EXTENSIONS, false, L'\u20AC', text, 512), types);
        EXPECT_STREQ(hotkeyRefusalText(HOTKEY_HIDDEN, true, 0, text, 512),
                     loadText(IDS_SETTINGS_HIDDEN_HOTKEY_DEBUGGER));
    }
}
