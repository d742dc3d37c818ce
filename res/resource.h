// Resource numbers of Zodado; one prefix per kind, no number used twice.
#pragma once

#define IDI_APP 101
#define IDD_ABOUT 103
#define IDD_SETTINGS 108

#define IDC_AUTOSTART 1001
#define IDC_USE_HIDDEN_HOTKEY 1005
#define IDC_USE_EXTENSIONS_HOTKEY 1006
#define IDC_EXTENSIONS_HOTKEY 1007
#define IDC_HIDDEN_HOTKEY 1008
#define IDC_HIDDEN_HOTKEY_LABEL 1009
#define IDC_EXTENSIONS_HOTKEY_LABEL 1010
#define IDC_BALLOONS 1012
#define IDC_SYSFILES_TOO 1014
