// The tray menu in the user's app mode: which uxtheme functions are called,
// in which order, on which Windows, and when; and that none is called where
// the numbers belong to other functions (Wine's uxtheme) or while high
// contrast is on.
#include <cstring>
#include <string>
#include <vector>

#include "base/base.h"
#include "support.h"
#include "ui/theme.h"
#include "ui/tray.h"

namespace {

std::vector<std::string> calls;  // the dark-mode calls and the menu's opening, in order
DWORD fakeMajor = 10;
DWORD fakeBuild = 19045;
BOOLEAN appsUseDarkAnswer = FALSE;
bool highContrast = false;
std::vector<std::wstring> loads;  // LoadLibraryExW: name and flags

void WINAPI versionNumbers(DWORD* major, DWORD* minor, DWORD* build)
{
    *major = fakeMajor;
    *minor = 0;
    *build = fakeBuild | 0xF0000000;  // a free build: Windows sets the top bits
}

// What Windows has under the four numbers: functions that no name exports.
void WINAPI refreshColorPolicy() { calls.push_back("RefreshImmersiveColorPolicyState"); }
BOOLEAN WINAPI appsUseDark()
{
    calls.push_back("ShouldAppsUseDarkMode");
    return appsUseDarkAnswer;
}
int WINAPI appMode(int mode)
{
    calls.push_back("135(" + std::to_string(mode) + ")");
    return 0;
}
void WINAPI flushMenuThemes() { calls.push_back("FlushMenuThemes"); }

}  // namespace

// What Wine 8 has under some of those numbers: other functions, each exported
// by name as well (104 is IsThemePartDefined there). This exe plays the DLL,
// so these are named exports of the module the look-up is handed.
extern "C" __declspec(dllexport) void WINAPI zodadoTestNamedExport104() { calls.push_back("named 104"); }
extern "C" __declspec(dllexport) BOOLEAN WINAPI zodadoTestNamedExport132()
{
    calls.push_back("named 132");
    return TRUE;
}
extern "C" __declspec(dllexport) int WINAPI zodadoTestNamedExport135(int)
{
    calls.push_back("named 135");
    return 0;
}
extern "C" __declspec(dllexport) void WINAPI zodadoTestNamedExport136() { calls.push_back("named 136"); }

namespace {

template <typename F>
FARPROC farproc(F function)
{
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

// What the DLL handed out holds under the four numbers.
enum class Uxtheme {
    Windows,       // the four dark-mode functions
    WineNamed,     // four other functions, exported by name too
    WineOneNamed,  // the dark-mode functions but 104, which is a named one
    Absent,        // 104 a named function, the others missing (Wine 8's shape)
    OneMissing,    // 136 missing
};
Uxtheme uxtheme = Uxtheme::Windows;

FARPROC WINAPI procAddress(HMODULE module, LPCSTR name)
{
    if (!IS_INTRESOURCE(name)) {
        if (std::strcmp(name, "RtlGetNtVersionNumbers") == 0)
            return farproc(versionNumbers);
        return ::GetProcAddress(module, name);
    }
    if (module != GetModuleHandleW(nullptr))
        return ::GetProcAddress(module, name);
    bool named = uxtheme == Uxtheme::WineNamed;
    switch (reinterpret_cast<UINT_PTR>(name)) {
    case ORDINAL_REFRESH_COLOR_POLICY:
        return named || uxtheme == Uxtheme::WineOneNamed || uxtheme == Uxtheme::Absent
                   ? farproc(zodadoTestNamedExport104)
                   : farproc(refreshColorPolicy);
    case ORDINAL_APPS_USE_DARK:
        return uxtheme == Uxtheme::Absent ? nullptr : named ? farproc(zodadoTestNamedExport132) : farproc(appsUseDark);
    case ORDINAL_APP_MODE:
        return uxtheme == Uxtheme::Absent ? nullptr : named ? farproc(zodadoTestNamedExport135) : farproc(appMode);
    case ORDINAL_FLUSH_MENU_THEMES:
        if (uxtheme == Uxtheme::Absent || uxtheme == Uxtheme::OneMissing)
            return nullptr;
        return named ? farproc(zodadoTestNamedExport136) : farproc(flushMenuThemes);
    default: return nullptr;
    }
}

HMODULE WINAPI loadLibrary(LPCWSTR name, HANDLE file, DWORD flags)
{
    loads.push_back(std::wstring(name) + L" " + std::to_wstring(flags));
    if (std::wcscmp(name, L"uxtheme.dll") != 0 || file)
        return nullptr;
    return GetModuleHandleW(nullptr);
}

BOOL WINAPI systemParameters(UINT action, UINT size, void* data, UINT flags)
{
    if (action != SPI_GETHIGHCONTRAST)
        return ::SystemParametersInfoW(action, size, data, flags);
    auto record = static_cast<HIGHCONTRASTW*>(data);
    if (size != sizeof *record || record->cbSize != sizeof *record)
        return FALSE;
    record->dwFlags = HCF_AVAILABLE | (highContrast ? HCF_HIGHCONTRASTON : 0);
    record->lpszDefaultScheme = nullptr;
    return TRUE;
}

BOOL WINAPI track(HMENU, UINT, int, int, HWND, LPTPMPARAMS)
{
    calls.push_back("TrackPopupMenuEx");
    return FALSE;
}

class MenuTheme : public ZodadoTest {
protected:
    HWND owner = nullptr;

    // As a new start finds it: nothing looked up, the next opening follows the setting.
    static void asAtStart()
    {
        menuThemeStale = true;
        menusMadeDark = false;
        darkMenuApiLookedUp = false;
    }

    void SetUp() override
    {
        ZodadoTest::SetUp();
        calls.clear();
        loads.clear();
        fakeMajor = 10;
        fakeBuild = 19045;
        appsUseDarkAnswer = FALSE;
        highContrast = false;
        uxtheme = Uxtheme::Windows;
        win.GetProcAddress = procAddress;
        win.LoadLibraryExW = loadLibrary;
        win.SystemParametersInfoW = systemParameters;
        win.TrackPopupMenuEx = track;
        buildTrayMenu();
        trayIconVersion = NOTIFYICON_VERSION_4;
        owner = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        messageWindow = owner;
    }
    void TearDown() override
    {
        DestroyWindow(owner);
        pumpMessages(0);
        ZodadoTest::TearDown();
    }
    // A right-click on the icon, as the shell reports it under version 4.
    void openMenu()
    {
        onTrayIcon(owner, MAKEWPARAM(1012, 758), MAKELPARAM(WM_CONTEXTMENU, TRAY_ICON_ID));
    }
    std::vector<std::string> callsOfOneOpening()
    {
        calls.clear();
        openMenu();
        return calls;
    }
};

using Calls = std::vector<std::string>;

}  // namespace

TEST(MenuThemeRule, WhichFormOfTheAppModeFunctionEachWindowsHas)
{
    struct Case {
        DWORD major, build;
        bool found, named;
        DarkMenuApi api;
    } cases[] = {
        {6, 7601, true, false, DarkMenuApi::None},    // Windows 7 (and a new Wine 8 prefix)
        {6, 9600, true, false, DarkMenuApi::None},    // Windows 8.1
        {10, 17134, true, false, DarkMenuApi::None},  // 1803: no dark menus yet
        {10, 17763, true, false, DarkMenuApi::AllowDarkForApp},
        {10, 18361, true, false, DarkMenuApi::AllowDarkForApp},
        {10, 18362, true, false, DarkMenuApi::PreferredAppMode},
        {10, 19045, true, false, DarkMenuApi::PreferredAppMode},
        {10, 22631, true, false, DarkMenuApi::PreferredAppMode},  // Windows 11 says 10 too
        {10, 26100, true, false, DarkMenuApi::PreferredAppMode},
        {11, 30000, true, false, DarkMenuApi::None},  // another major version: other numbers, maybe
        {10, 19045, false, false, DarkMenuApi::None},  // one of the four missing
        {10, 18362, true, true, DarkMenuApi::None},    // Wine with a prefix set to Windows 10
        {10, 17763, true, true, DarkMenuApi::None},
        {10, 17763, false, true, DarkMenuApi::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.major << "." << c.build << " found " << c.found << " named " << c.named);
        EXPECT_EQ(darkMenuApiFor(c.major, c.build, c.found, c.named), c.api);
    }
    EXPECT_EQ(appModeArgument(DarkMenuApi::AllowDarkForApp, true), TRUE);
    EXPECT_EQ(appModeArgument(DarkMenuApi::AllowDarkForApp, false), FALSE);
    EXPECT_EQ(appModeArgument(DarkMenuApi::PreferredAppMode, true), APP_MODE_FORCE_DARK);
    EXPECT_EQ(appModeArgument(DarkMenuApi::PreferredAppMode, false), APP_MODE_DEFAULT);
}

TEST(MenuThemeRule, TheGuardKnowsTheNamedExportsOfARealDll)
{
    // The uxtheme.dll of this Wine: every name it exports is one, and on Wine 8
    // what ordinal 104 gives is IsThemePartDefined.
    HMODULE real = LoadLibraryExW(L"uxtheme.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    ASSERT_NE(real, nullptr);
    for (const char* name : {"IsThemePartDefined", "OpenThemeData", "IsThemeActive", "DrawThemeBackground"}) {
        SCOPED_TRACE(name);
        FARPROC address = GetProcAddress(real, name);
        ASSERT_NE(address, nullptr);
        EXPECT_TRUE(isNamedExport(real, reinterpret_cast<const void*>(address)));
    }
    FARPROC at104 = GetProcAddress(real, MAKEINTRESOURCEA(104));
    if (at104 == GetProcAddress(real, "IsThemePartDefined")) {
        EXPECT_TRUE(isNamedExport(real, reinterpret_cast<const void*>(at104)));
    }
    // Neither a function of another module nor a place inside one.
    EXPECT_FALSE(isNamedExport(real, reinterpret_cast<const void*>(refreshColorPolicy)));
    EXPECT_FALSE(isNamedExport(real, reinterpret_cast<const BYTE*>(GetProcAddress(real, "OpenThemeData")) + 1));
    // This test exe plays uxtheme in the seam tests: its own exports count, its
    // other functions do not.
    HMODULE self = GetModuleHandleW(nullptr);
    EXPECT_TRUE(isNamedExport(self, reinterpret_cast<const void*>(zodadoTestNamedExport104)));
    EXPECT_FALSE(isNamedExport(self, reinterpret_cast<const void*>(refreshColorPolicy)));
}

TEST_F(MenuTheme, EachWindowsGetsItsCallsInOrderBeforeTheMenuOpens)
{
    struct Case {
        DWORD build;
        bool dark;
        Calls expected;
    } cases[] = {
        // 1809: AllowDarkModeForApp(BOOL) follows the setting itself.
        {17763, true,
         {"RefreshImmersiveColorPolicyState", "ShouldAppsUseDarkMode", "135(1)", "FlushMenuThemes", "TrackPopupMenuEx"}},
        {17763, false,
         {"RefreshImmersiveColorPolicyState", "ShouldAppsUseDarkMode", "135(0)", "FlushMenuThemes", "TrackPopupMenuEx"}},
        // From 1903 on: asked with the mode at "allow", then forced dark, or back to the default.
        {18362, true,
         {"135(1)", "RefreshImmersiveColorPolicyState", "ShouldAppsUseDarkMode", "135(2)", "FlushMenuThemes",
          "TrackPopupMenuEx"}},
        {18362, false,
         {"135(1)", "RefreshImmersiveColorPolicyState", "ShouldAppsUseDarkMode", "135(0)", "FlushMenuThemes",
          "TrackPopupMenuEx"}},
        {19045, true,
         {"135(1)", "RefreshImmersiveColorPolicyState", "ShouldAppsUseDarkMode", "135(2)", "FlushMenuThemes",
          "TrackPopupMenuEx"}},
        {22631, true,
         {"135(1)", "RefreshImmersiveColorPolicyState", "ShouldAppsUseDarkMode", "135(2)", "FlushMenuThemes",
          "TrackPopupMenuEx"}},
        {22631, false,
         {"135(1)", "RefreshImmersiveColorPolicyState", "ShouldAppsUseDarkMode", "135(0)", "FlushMenuThemes",
          "TrackPopupMenuEx"}},
        {26100, true,
         {"135(1)", "RefreshImmersiveColorPolicyState", "ShouldAppsUseDarkMode", "135(2)", "FlushMenuThemes",
          "TrackPopupMenuEx"}},
        // Before 1809 nothing is looked up or called.
        {17134, true, {"TrackPopupMenuEx"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "build " << c.build << " dark " << c.dark);
        asAtStart();
        loads.clear();
        fakeBuild = c.build;
        appsUseDarkAnswer = c.dark;
        EXPECT_EQ(callsOfOneOpening(), c.expected);
        // uxtheme from System32 alone, and only where it has the functions.
        EXPECT_EQ(loads, c.build >= 17763 ? std::vector<std::wstring>{L"uxtheme.dll 2048"}
                                          : std::vector<std::wstring>{});
        // Nothing changed since: the next opening calls nothing, and looks up nothing.
        loads.clear();
        EXPECT_EQ(callsOfOneOpening(), Calls{"TrackPopupMenuEx"});
        EXPECT_TRUE(loads.empty());
    }
}

TEST_F(MenuTheme, OtherFunctionsUnderTheNumbersAreNeverCalled)
{
    // Wine's uxtheme with a prefix set to Windows 10 (18362), or a later one:
    // other functions at those numbers, or some of them missing.
    for (Uxtheme dll : {Uxtheme::WineNamed, Uxtheme::WineOneNamed, Uxtheme::Absent, Uxtheme::OneMissing}) {
        for (DWORD build : {17763u, 18362u, 19045u, 22631u, 26100u}) {
            SCOPED_TRACE(testing::Message() << "uxtheme " << static_cast<int>(dll) << " build " << build);
            asAtStart();
            uxtheme = dll;
            fakeBuild = build;
            appsUseDarkAnswer = TRUE;
            EXPECT_EQ(callsOfOneOpening(), Calls{"TrackPopupMenuEx"});
            // Nor after a change of the setting.
            onSettingChange(0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
            EXPECT_EQ(callsOfOneOpening(), Calls{"TrackPopupMenuEx"});
        }
    }
}

TEST_F(MenuTheme, HighContrastGetsNoDarkModeCallAtAll)
{
    for (DWORD build : {17763u, 18362u, 19045u, 22631u, 26100u}) {
        SCOPED_TRACE(testing::Message() << "build " << build);
        asAtStart();
        fakeBuild = build;
        appsUseDarkAnswer = TRUE;
        highContrast = true;
        EXPECT_EQ(callsOfOneOpening(), Calls{"TrackPopupMenuEx"});
        // The app mode changes while high contrast is on: still nothing.
        onSettingChange(0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
        EXPECT_EQ(callsOfOneOpening(), Calls{"TrackPopupMenuEx"});
        // High contrast goes off: the next opening follows the app mode again.
        highContrast = false;
        onSettingChange(SPI_SETHIGHCONTRAST, 0);
        Calls opening = callsOfOneOpening();
        ASSERT_GE(opening.size(), 3u);
        EXPECT_EQ(opening[opening.size() - 3], build < 18362 ? "135(1)" : "135(2)");
        EXPECT_EQ(opening.back(), "TrackPopupMenuEx");
    }
    // A high-contrast setting that cannot be read counts as on.
    asAtStart();
    win.SystemParametersInfoW = [](UINT, UINT, void*, UINT) WINAPI -> BOOL { return FALSE; };
    EXPECT_EQ(callsOfOneOpening(), Calls{"TrackPopupMenuEx"});
}

TEST_F(MenuTheme, HighContrastAfterADarkMenuTakesTheDarkModeBackAndFlushes)
{
    for (DWORD build : {17763u, 18362u, 19045u, 22631u, 26100u}) {
        SCOPED_TRACE(testing::Message() << "build " << build);
        bool allowForm = build < 18362;  // 1809: AllowDarkModeForApp(BOOL)
        Calls dark = allowForm ? Calls{"RefreshImmersiveColorPolicyState", "ShouldAppsUseDarkMode", "135(1)",
                                       "FlushMenuThemes", "TrackPopupMenuEx"}
                               : Calls{"135(1)", "RefreshImmersiveColorPolicyState", "ShouldAppsUseDarkMode",
                                       "135(2)", "FlushMenuThemes", "TrackPopupMenuEx"};
        // Back to the default (FALSE on 1809, 0 later), and the menus flushed.
        Calls undone = {"135(0)", "FlushMenuThemes", "TrackPopupMenuEx"};
        asAtStart();
        fakeBuild = build;
        appsUseDarkAnswer = TRUE;
        highContrast = false;
        // Dark, then high contrast: the forced mode goes before the next opening.
        EXPECT_EQ(callsOfOneOpening(), dark);
        highContrast = true;
        onSettingChange(SPI_SETHIGHCONTRAST, 0);
        EXPECT_EQ(callsOfOneOpening(), undone);
        EXPECT_EQ(callsOfOneOpening(), Calls{"TrackPopupMenuEx"}) << "once is enough";
        // Under high contrast a change of the app mode has nothing more to undo.
        onSettingChange(0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
        EXPECT_EQ(callsOfOneOpening(), Calls{"TrackPopupMenuEx"});
        // High contrast, then back to dark: dark is forced again.
        highContrast = false;
        onSettingChange(SPI_SETHIGHCONTRAST, 0);
        EXPECT_EQ(callsOfOneOpening(), dark);
        // And once more into high contrast.
        highContrast = true;
        onSettingChange(SPI_SETHIGHCONTRAST, 0);
        EXPECT_EQ(callsOfOneOpening(), undone);

        // A light menu is the default already: high contrast after it calls nothing.
        asAtStart();
        appsUseDarkAnswer = FALSE;
        highContrast = false;
        EXPECT_EQ(callsOfOneOpening().size(), allowForm ? 5u : 6u);
        highContrast = true;
        onSettingChange(SPI_SETHIGHCONTRAST, 0);
        EXPECT_EQ(callsOfOneOpening(), Calls{"TrackPopupMenuEx"});
    }
    // A high-contrast setting that cannot be read counts as on, after dark too.
    asAtStart();
    appsUseDarkAnswer = TRUE;
    highContrast = false;
    callsOfOneOpening();
    menuThemeStale = true;
    win.SystemParametersInfoW = [](UINT, UINT, void*, UINT) WINAPI -> BOOL { return FALSE; };
    EXPECT_EQ(callsOfOneOpening(), (Calls{"135(0)", "FlushMenuThemes", "TrackPopupMenuEx"}));
}

TEST_F(MenuTheme, ALiveChangeBroadcastByAnotherProgramAppliesAtTheNextOpening)
{
    // The window that hears broadcasts, as Zodado makes it after its icon is in.
    win.ChangeWindowMessageFilterEx = [](HWND, UINT, DWORD, PCHANGEFILTERSTRUCT) WINAPI -> BOOL { return TRUE; };
    listenForTaskbar();
    ASSERT_NE(taskbarWindow, nullptr);
    appsUseDarkAnswer = FALSE;
    EXPECT_EQ(callsOfOneOpening().size(), 6u);  // light
    struct Case {
        const wchar_t* arguments;
        bool follows;
    } cases[] = {
        {L"setting-change 0 ImmersiveColorSet", true},  // the app mode
        {L"setting-change 0 Environment", false},
        {L"setting-change 0x2F", false},  // another setting, no area
        {L"setting-change 0x43", true},   // SPI_SETHIGHCONTRAST
        {L"setting-change 0 ImmersiveColorSetX", false},
        {L"setting-change 0 ImmersiveColorSet", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.arguments, c.arguments + std::wcslen(c.arguments)));
        appsUseDarkAnswer = !appsUseDarkAnswer;
        Child probe = startChild(L"zodado_probe.exe", c.arguments);
        EXPECT_EQ(probe.readLine(), "told");
        EXPECT_EQ(probe.wait(), 0u);  // answering what is sent to this thread meanwhile
        Calls opening = callsOfOneOpening();
        if (!c.follows) {
            EXPECT_EQ(opening, Calls{"TrackPopupMenuEx"});
            continue;
        }
        EXPECT_EQ(opening, (Calls{"135(1)", "RefreshImmersiveColorPolicyState", "ShouldAppsUseDarkMode",
                                  appsUseDarkAnswer ? "135(2)" : "135(0)", "FlushMenuThemes", "TrackPopupMenuEx"}));
        // Once is enough.
        EXPECT_EQ(callsOfOneOpening(), Calls{"TrackPopupMenuEx"});
    }
}

TEST_F(MenuTheme, TheRealUxthemeOfThisWineAsWindows10)
{
    // A Wine prefix set to Windows 10 reports 18362; its uxtheme.dll is the
    // real one. Wine 8 has IsThemePartDefined at 104 and nothing at 132, 135
    // and 136; Wine 10 has the four, by number alone (132 reads the setting,
    // the others do nothing): the menu opens either way.
    win.LoadLibraryExW = ::LoadLibraryExW;
    fakeBuild = 18362;
    HMODULE real = LoadLibraryExW(L"uxtheme.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    ASSERT_NE(real, nullptr);
    bool every = true, named = false;
    for (WORD ordinal : {ORDINAL_REFRESH_COLOR_POLICY, ORDINAL_APPS_USE_DARK, ORDINAL_APP_MODE,
                         ORDINAL_FLUSH_MENU_THEMES}) {
        FARPROC address = GetProcAddress(real, MAKEINTRESOURCEA(ordinal));
        every = every && address;
        named = named || (address && isNamedExport(real, reinterpret_cast<const void*>(address)));
    }
    EXPECT_EQ(callsOfOneOpening(), Calls{"TrackPopupMenuEx"});
    EXPECT_TRUE(darkMenuApiLookedUp);
    EXPECT_EQ(darkMenuApi, every && !named ? DarkMenuApi::PreferredAppMode : DarkMenuApi::None);
    if (GetProcAddress(real, MAKEINTRESOURCEA(104)) == GetProcAddress(real, "IsThemePartDefined")) {
        EXPECT_EQ(darkMenuApi, DarkMenuApi::None) << "Wine 8's uxtheme";
    }
}
