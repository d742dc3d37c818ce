// A test that opens the real Settings or About dialog, modeless, from its
// template in the test exe, owned by a message-only stand-in for Zodado's
// message window. EndDialog is recorded in endResults and then carried out.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "base/base.h"
#include "resource.h"
#include "support.h"
#include "ui/about_dialog.h"
#include "ui/settings_dialog.h"

// The results the dialog procedures passed to EndDialog, in order.
inline std::vector<INT_PTR> endResults;

inline std::wstring className(HWND hwnd)
{
    wchar_t name[64] = L"";
    GetClassNameW(hwnd, name, 64);
    return name;
}

// The controls of a dialog in the order of its template.
inline std::vector<HWND> children(HWND dialog)
{
    std::vector<HWND> found;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        found.push_back(child);
    return found;
}

// The About box's icon: a static whose "text" names its image.
inline bool isPicture(HWND control)
{
    return (GetWindowLongW(control, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
           CompareStringOrdinal(className(control).c_str(), -1, L"Static", -1, TRUE) == CSTR_EQUAL;
}

class DialogTest : public ZodadoTest {
protected:
    void SetUp() override
    {
        ZodadoTest::SetUp();
        endResults.clear();
        messageWindow = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        win.EndDialog = [](HWND box, INT_PTR result) WINAPI -> BOOL {
            endResults.push_back(result);
            return ::EndDialog(box, result);
        };
    }
    void TearDown() override
    {
        if (dialog && IsWindow(dialog))
            DestroyWindow(dialog);
        DestroyWindow(messageWindow);
        ZodadoTest::TearDown();
    }
    // Opens the dialog, in place of the one the test opened before.
    HWND open(int templateId = IDD_SETTINGS)
    {
        if (dialog && IsWindow(dialog))
            DestroyWindow(dialog);
        dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId), nullptr,
                                    templateId == IDD_SETTINGS ? settingsDialogProc : aboutDialogProc, 0);
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }
    HWND item(int id) const { return GetDlgItem(dialog, id); }
    bool checked(int id) const { return ::SendMessageW(item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    HWND dialog = nullptr;
};
