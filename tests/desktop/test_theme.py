"""The tray menu with the app mode set to dark, and a change of it while
Zodado runs, under Wine: its uxtheme.dll has no dark menus (Wine 8 has other
functions under the numbers Windows uses, Wine 10 does-nothing ones), so the
menu looks as it always does; what this shows is that it still opens, toggles
and closes. Which calls Zodado makes on which Windows is pinned in the seam
tests (tests/theme_test.cpp)."""
from harness import (EXTENSIONS_ENTRY, HIDDEN_ENTRY, MENU_CLASS, Zodado, check, click_menu_entry, close_menu, explorer_values,
                     open_tray_menu, probe, read_menu, reg_delete, reg_set_dword, reg_set_string, reset_registry,
                     scenario, wait_no_window, wait_tray_clear)

PERSONALIZE = r"Software\Microsoft\Windows\CurrentVersion\Themes\Personalize"
# Wine 8's prefix says Windows 7 unless told otherwise; for zodado.exe alone it
# says Windows 10, version 1903 (build 18362), where Zodado looks the
# functions up and must turn Wine's down. Wine 10 says Windows 10 already.
ZODADO_VERSION = r"Software\Wine\AppDefaults\zodado.exe"


@scenario
def the_menu_opens_toggles_and_closes_with_the_app_mode_dark():
    reset_registry(balloonsEnabled=0)
    wait_tray_clear()
    reg_set_dword(PERSONALIZE, "AppsUseLightTheme", 0)
    reg_set_dword(PERSONALIZE, "SystemUsesLightTheme", 0)
    reg_set_string(ZODADO_VERSION, "Version", "win10")
    app = Zodado()
    try:
        app.wait_ready()
        check(len(read_menu(open_tray_menu(), count=5)) == 5, "the menu must show its five entries")
        close_menu()
        click_menu_entry(open_tray_menu(), HIDDEN_ENTRY)
        wait_no_window(MENU_CLASS)
        check(explorer_values()[0] == 1, "the hidden files entry must show hidden files")
        # The app mode goes light and back to dark while Zodado runs, as
        # Windows tells every top-level window: each next opening follows it.
        for light, hide_extensions in ((1, 0), (0, 1)):
            reg_set_dword(PERSONALIZE, "AppsUseLightTheme", light)
            code, out = probe("setting-change", 0, "ImmersiveColorSet")
            check(code == 0 and out == ["told"], f"the broadcast must reach every window: {code} {out}")
            click_menu_entry(open_tray_menu(), EXTENSIONS_ENTRY)
            wait_no_window(MENU_CLASS)
            check(explorer_values()[2] == hide_extensions,
                  f"the extensions entry must flip HideFileExt to {hide_extensions}")
        check(len(read_menu(open_tray_menu(), count=5)) == 5, "the menu must still show its five entries")
        close_menu()
        app.wait_ready()
    finally:
        app.stop()
        reg_delete(ZODADO_VERSION)
        reg_delete(PERSONALIZE, "AppsUseLightTheme")
        reg_delete(PERSONALIZE, "SystemUsesLightTheme")
    check(app.exit_code() == 0, "Zodado must end with exit code 0")
