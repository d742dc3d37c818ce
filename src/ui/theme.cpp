#include "ui/theme.h"

#include "base/base.h"
#include "base/winapi.h"

bool menuThemeStale = true;
bool menusMadeDark = false;
DarkMenuApi darkMenuApi = DarkMenuApi::None;
bool darkMenuApiLookedUp = false;

DarkMenuApi darkMenuApiFor(DWORD major, DWORD build, bool everyOrdinalFound, bool anyIsNamedExport)
{
    // Windows 11 still reports major version 10. Another major version may
    // have other functions under these numbers.
    if (major != 10 || build < 17763 || !everyOrdinalFound || anyIsNamedExport)
        return DarkMenuApi::None;
    return build < 18362 ? DarkMenuApi::AllowDarkForApp : DarkMenuApi::PreferredAppMode;
}

int appModeArgument(DarkMenuApi api, bool dark)
{
    if (api == DarkMenuApi::AllowDarkForApp)
        return dark ? TRUE : FALSE;
    return dark ? APP_MODE_FORCE_DARK : APP_MODE_DEFAULT;
}

bool isNamedExport(HMODULE module, const void* address)
{
    auto base = reinterpret_cast<const BYTE*>(module);
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (!directory.VirtualAddress || !directory.Size)
        return false;
    auto exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
    auto functions = reinterpret_cast<const DWORD*>(base + exports->AddressOfFunctions);
    auto nameOrdinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        WORD index = nameOrdinals[i];
        if (index < exports->NumberOfFunctions && base + functions[index] == address)
            return true;
    }
    return false;
}

namespace {

using RefreshColorPolicy = void(WINAPI*)();
using AppsUseDark = BOOLEAN(WINAPI*)();
using SetAppMode = int(WINAPI*)(int);  // AllowDarkModeForApp(BOOL) on 1809
using FlushMenuThemes = void(WINAPI*)();

RefreshColorPolicy refreshColorPolicy = nullptr;
AppsUseDark appsUseDark = nullptr;
SetAppMode setAppMode = nullptr;
FlushMenuThemes flushMenuThemes = nullptr;

// Only a Windows that has the four functions is asked for them, and only
// uxtheme.dll from System32: a DLL of that name beside zodado.exe is not
// Windows'.
void lookUpDarkMenuApi()
{
    darkMenuApiLookedUp = true;
    darkMenuApi = DarkMenuApi::None;
    using VersionNumbers = void(WINAPI*)(DWORD*, DWORD*, DWORD*);
    auto versionNumbers = laterSystemFunction<VersionNumbers>(L"ntdll.dll", "RtlGetNtVersionNumbers");
    if (!versionNumbers)
        return;
    DWORD major = 0, minor = 0, build = 0;
    versionNumbers(&major, &minor, &build);
    build &= 0x0FFFFFFF;  // the top bits tell a checked build from a free one
    if (darkMenuApiFor(major, build, true, false) == DarkMenuApi::None)
        return;
    HMODULE uxtheme = win.LoadLibraryExW(L"uxtheme.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!uxtheme)
        return;
    const WORD ordinals[] = {ORDINAL_REFRESH_COLOR_POLICY, ORDINAL_APPS_USE_DARK, ORDINAL_APP_MODE,
                             ORDINAL_FLUSH_MENU_THEMES};
    AnyFunction found[4] = {};
    bool everyOne = true, named = false;
    for (int i = 0; i < 4; ++i) {
        found[i] = reinterpret_cast<AnyFunction>(win.GetProcAddress(uxtheme, MAKEINTRESOURCEA(ordinals[i])));
        everyOne = everyOne && found[i];
        named = named || (found[i] && isNamedExport(uxtheme, reinterpret_cast<const void*>(found[i])));
    }
    darkMenuApi = darkMenuApiFor(major, build, everyOne, named);
    if (darkMenuApi == DarkMenuApi::None)
        return;
    refreshColorPolicy = reinterpret_cast<RefreshColorPolicy>(found[0]);
    appsUseDark = reinterpret_cast<AppsUseDark>(found[1]);
    setAppMode = reinterpret_cast<SetAppMode>(found[2]);
    flushMenuThemes = reinterpret_cast<FlushMenuThemes>(found[3]);
}

// Under high contrast Windows draws menus in the high-contrast colours and
// no theme applies; nothing of the dark mode is touched then. Not knowing
// counts as on.
bool highContrastOn()
{
    HIGHCONTRASTW highContrast = {};
    highContrast.cbSize = sizeof highContrast;
    if (!win.SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof highContrast, &highContrast, 0))
        return true;
    return (highContrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

}  // namespace

void followAppModeForMenus()
{
    if (!menuThemeStale)
        return;
    menuThemeStale = false;
    if (!darkMenuApiLookedUp)
        lookUpDarkMenuApi();
    if (darkMenuApi == DarkMenuApi::None)
        return;
    if (highContrastOn()) {
        // High contrast after a dark menu: the dark mode this program set
        // must not stay under the high-contrast colours.
        if (menusMadeDark) {
            setAppMode(APP_MODE_DEFAULT);  // FALSE on 1809, the same 0
            menusMadeDark = false;
            flushMenuThemes();
        }
        return;
    }
    // ShouldAppsUseDarkMode answers for the app mode this program forced, once
    // it forced one: it is asked with the mode back at "allow" first, and after
    // the refresh that makes it read the setting anew.
    if (darkMenuApi == DarkMenuApi::PreferredAppMode)
        setAppMode(APP_MODE_ALLOW_DARK);
    refreshColorPolicy();
    bool dark = appsUseDark() != 0;
    setAppMode(appModeArgument(darkMenuApi, dark));
    menusMadeDark = dark;
    // Menus keep the theme they were drawn with until it is flushed.
    flushMenuThemes();
}

void onSettingChange(WPARAM wParam, LPARAM lParam)
{
    auto area = reinterpret_cast<const wchar_t*>(lParam);
    if ((area && sameText(area, L"ImmersiveColorSet")) || wParam == SPI_SETHIGHCONTRAST)
        menuThemeStale = true;
}
