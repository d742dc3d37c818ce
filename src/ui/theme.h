// The tray menu in the user's app mode: dark when "Choose your default app
// mode" is Dark on Windows 10, version 1809 and later, light otherwise, and
// left to the system's own colours while high contrast is on. The dialogs keep
// their classic look.
#pragma once

#include <windows.h>

// Windows offers dark menus to desktop programs only through functions of
// uxtheme.dll that it exports by number alone.
constexpr WORD ORDINAL_REFRESH_COLOR_POLICY = 104;  // RefreshImmersiveColorPolicyState()
constexpr WORD ORDINAL_APPS_USE_DARK = 132;         // ShouldAppsUseDarkMode()
constexpr WORD ORDINAL_APP_MODE = 135;              // see DarkMenuApi
constexpr WORD ORDINAL_FLUSH_MENU_THEMES = 136;     // FlushMenuThemes()

// What ordinal 135 is on this Windows, or None where the dark menus are not
// to be touched. Build 17763 (1809) has AllowDarkModeForApp(BOOL); from 18362
// (1903) on the same number is SetPreferredAppMode(mode).
enum class DarkMenuApi { None, AllowDarkForApp, PreferredAppMode };
constexpr int APP_MODE_DEFAULT = 0;
constexpr int APP_MODE_ALLOW_DARK = 1;
constexpr int APP_MODE_FORCE_DARK = 2;

// The rule: the Windows version (major and build number, as
// RtlGetNtVersionNumbers gives them, the build's top four flag bits cleared),
// whether all four ordinals were found, and whether any of them is one of the
// DLL's named exports, which no dark-mode function is: then they are other
// functions under those numbers (Wine's uxtheme), never to be called.
DarkMenuApi darkMenuApiFor(DWORD major, DWORD build, bool everyOrdinalFound, bool anyIsNamedExport);
// The argument of ordinal 135 that draws the menus dark or light.
int appModeArgument(DarkMenuApi api, bool dark);

// Whether `address` is that of one of `module`'s exports by name, read from
// the export directory of the loaded image.
bool isNamedExport(HMODULE module, const void* address);

// Brings the menus to the user's app mode, before the menu opens, once after
// the start and again after each change of the setting or of high contrast.
void followAppModeForMenus();
// WM_SETTINGCHANGE: an "ImmersiveColorSet" change (the app mode) or one of
// high contrast has the next opening of the menu follow it.
void onSettingChange(WPARAM wParam, LPARAM lParam);

// True until the menus follow the current setting. The look-up of the
// functions is done once, with the first opening.
extern bool menuThemeStale;
// Whether the menus are drawn dark by this program's asking (forced dark, or
// on 1809 dark allowed): under high contrast that goes back to the default.
extern bool menusMadeDark;
extern DarkMenuApi darkMenuApi;
extern bool darkMenuApiLookedUp;
