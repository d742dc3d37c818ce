// The two dialogs and the tray menu as keyboard and screen-reader users meet
// them, from the real templates and the real menu: reading order, Tab, access
// keys, and the names the accessibility layer gives.
#include <windows.h>

#include <commctrl.h>
#include <oleacc.h>

#include <string>
#include <vector>

#include "base/base.h"
#include "dialog_fixture.h"
#include "prefs/settings.h"
#include "resource.h"
#include "support.h"
#include "ui/about_dialog.h"
#include "ui/settings_dialog.h"
#include "ui/tray.h"

namespace {

class Keyboard : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // The hotkey class, and oleacc's reading of it, need the common
        // controls loaded (zodado.exe has them through its manifest).
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_HOTKEY_CLASS};
        ASSERT_TRUE(InitCommonControlsEx(&controls));
    }
    int focusId() const { return GetFocus() ? GetDlgCtrlID(GetFocus()) : 0; }
    // A key as the dialog's loop gets it from the focused control.
    void key(UINT message, WPARAM code, LPARAM flags) const
    {
        MSG msg{GetFocus(), message, code, flags, 0, {}};
        EXPECT_TRUE(IsDialogMessageW(dialog, &msg)) << "the dialog takes the key";
    }
    void tab() const { key(WM_KEYDOWN, VK_TAB, 0); }
    // Alt+letter: TranslateMessage makes WM_SYSCHAR of it, bit 29 for Alt.
    void altKey(wchar_t letter) const { key(WM_SYSCHAR, letter, 1 << 29); }
};

const std::wstring STATIC_CLASS = L"Static";

std::wstring text(HWND hwnd)
{
    wchar_t buffer[256] = L"";
    GetWindowTextW(hwnd, buffer, 256);
    return buffer;
}

// A label as it reads: the access key's mark is only an underline.
std::wstring withoutMark(std::wstring label)
{
    size_t mark = label.find(L'&');
    if (mark != std::wstring::npos)
        label.erase(mark, 1);
    return label;
}

// The letter after the single '&' of a label, in lower case; 0 for none.
wchar_t accessKey(const std::wstring& label)
{
    size_t mark = label.find(L'&');
    if (mark == std::wstring::npos || mark + 1 >= label.size())
        return 0;
    EXPECT_EQ(label.find(L'&', mark + 1), std::wstring::npos)
        << "one mark in " << std::string(label.begin(), label.end());
    return static_cast<wchar_t>(towlower(label[mark + 1]));
}

// What a screen reader hears for the control, through oleacc as it reads any
// window.
struct Accessible {
    bool found;
    std::wstring name, shortcut;
};

Accessible accessible(HWND control)
{
    IAccessible* object = nullptr;
    if (FAILED(AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                          reinterpret_cast<void**>(&object))) ||
        !object)
        return {false, {}, {}};
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    Accessible result{true, {}, {}};
    BSTR name = nullptr;
    if (object->get_accName(self, &name) == S_OK && name)
        result.name = name;
    SysFreeString(name);
    BSTR shortcut = nullptr;
    if (object->get_accKeyboardShortcut(self, &shortcut) == S_OK && shortcut)
        result.shortcut = shortcut;
    SysFreeString(shortcut);
    object->Release();
    return result;
}

}  // namespace

TEST_F(Keyboard, SettingsReadInOrderWithEachHotkeyFieldRightAfterItsLabel)
{
    open();
    // Reading order is the order of the template: a screen reader that walks
    // the dialog, and Narrator naming a field by the label before it, follow it.
    const std::vector<int> order = {IDC_USE_HIDDEN_HOTKEY,
                                    IDC_HIDDEN_HOTKEY_LABEL,
                                    IDC_HIDDEN_HOTKEY,
                                    IDC_USE_EXTENSIONS_HOTKEY,
                                    IDC_EXTENSIONS_HOTKEY_LABEL,
                                    IDC_EXTENSIONS_HOTKEY,
                                    IDC_BALLOONS,
                                    IDC_SYSFILES_TOO,
                                    IDC_AUTOSTART,
                                    IDOK,
                                    IDCANCEL};
    std::vector<int> ids;
    for (HWND child : children(dialog))
        ids.push_back(GetDlgCtrlID(child));
    EXPECT_EQ(ids, order);
    // Every control without a text of its own is named by the label before
    // it: the first window before it in z-order with a text is a static, on
    // its row and to its left.
    int unnamed = 0;
    for (HWND child : children(dialog)) {
        if (!text(child).empty())
            continue;
        ++unnamed;
        SCOPED_TRACE(testing::Message() << "control " << GetDlgCtrlID(child));
        HWND label = GetWindow(child, GW_HWNDPREV);
        while (label && text(label).empty())
            label = GetWindow(label, GW_HWNDPREV);
        ASSERT_NE(label, nullptr) << "a label before it";
        EXPECT_EQ(label, GetWindow(child, GW_HWNDPREV)) << "right before it";
        EXPECT_EQ(CompareStringOrdinal(className(label).c_str(), -1, STATIC_CLASS.c_str(), -1, TRUE), CSTR_EQUAL);
        EXPECT_EQ(withoutMark(text(label)), L"Hotkey");
        RECT field, labelRect;
        GetWindowRect(child, &field);
        GetWindowRect(label, &labelRect);
        EXPECT_LE(labelRect.right, field.left);
        EXPECT_LT(labelRect.top, field.bottom);
        EXPECT_GT(labelRect.bottom, field.top);
    }
    EXPECT_EQ(unnamed, 2) << "the two hotkey fields";
}

TEST_F(Keyboard, TabVisitsTheControlsTopToBottom)
{
    open();
    ASSERT_EQ(focusId(), IDC_USE_HIDDEN_HOTKEY);
    const std::vector<int> stops = {IDC_USE_HIDDEN_HOTKEY,
                                    IDC_HIDDEN_HOTKEY,
                                    IDC_USE_EXTENSIONS_HOTKEY,
                                    IDC_EXTENSIONS_HOTKEY,
                                    IDC_BALLOONS,
                                    IDC_SYSFILES_TOO,
                                    IDC_AUTOSTART,
                                    IDOK,
                                    IDCANCEL};
    std::vector<int> visited = {focusId()};
    RECT last;
    GetWindowRect(GetFocus(), &last);
    for (size_t i = 1; i <= stops.size(); ++i) {
        tab();
        visited.push_back(focusId());
        RECT now;
        GetWindowRect(GetFocus(), &now);
        if (i < stops.size()) {
            SCOPED_TRACE(testing::Message() << "stop " << i);
            // Below the one before, or on its row to its right.
            EXPECT_TRUE(now.top >= last.bottom || (now.top == last.top && now.left >= last.right));
        }
        last = now;
    }
    std::vector<int> expected = stops;
    expected.push_back(IDC_USE_HIDDEN_HOTKEY);  // and round again
    EXPECT_EQ(visited, expected);
}

TEST_F(Keyboard, EveryControlAndEntryHasAnAccessKeyOfItsOwn)
{
    // Every control with a text, in both dialogs, carries one; no two in one
    // dialog, and no two in the menu, the same.
    for (int templateId : {IDD_SETTINGS, IDD_ABOUT}) {
        open(templateId);
        std::vector<std::wstring> labels;
        for (HWND child : children(dialog)) {
            std::wstring label = text(child);
            bool picture = isPicture(child);
            bool block = GetDlgCtrlID(child) == 0xFFFF;  // the About box's text blocks are read, not reached
            if (label.empty() || picture || block)
                continue;
            EXPECT_NE(accessKey(label), 0) << dialogName(templateId) << ": no access key in " << utf8(label);
            labels.push_back(label);
        }
        EXPECT_EQ(sharedAccessKeys(labels), "") << dialogName(templateId);
    }
    for (DWORD sysfilesToo : {0u, 1u}) {
        Settings.sysfilesToo = sysfilesToo;
        buildTrayMenu();
        std::vector<std::wstring> labels;
        for (int i = 0; i < GetMenuItemCount(trayMenu); ++i) {
            if (GetMenuItemID(trayMenu, i) == 0)
                continue;  // the separator
            wchar_t label[128] = L"";
            GetMenuStringW(trayMenu, i, label, 128, MF_BYPOSITION);
            EXPECT_NE(accessKey(label), 0) << "the tray menu: no access key in " << utf8(label);
            labels.push_back(label);
        }
        EXPECT_EQ(sharedAccessKeys(labels), "") << "the tray menu, sysfilesToo " << sysfilesToo;
        DestroyMenu(trayMenu);
        trayMenu = nullptr;
    }
}

TEST_F(Keyboard, EachAccessKeyReachesItsControl)
{
    // (Alt+letter, the control it reaches, what it does there). A check box's
    // key ticks or unticks it as a click does; a label's moves to the field
    // after it; a button's presses it.
    enum Effect { FOCUS, TOGGLES, ENDS };
    struct Case {
        wchar_t letter;
        int control;
        Effect effect;
    } cases[] = {
        {L'h', IDC_USE_HIDDEN_HOTKEY, TOGGLES},
        {L't', IDC_HIDDEN_HOTKEY, FOCUS},
        {L'e', IDC_USE_EXTENSIONS_HOTKEY, TOGGLES},
        {L'k', IDC_EXTENSIONS_HOTKEY, FOCUS},
        {L'b', IDC_BALLOONS, TOGGLES},
        {L's', IDC_SYSFILES_TOO, TOGGLES},
        {L'z', IDC_AUTOSTART, TOGGLES},
        {L'o', IDOK, ENDS},
        {L'c', IDCANCEL, ENDS},
        {L'K', IDC_EXTENSIONS_HOTKEY, FOCUS},  // with Shift too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Alt+" << static_cast<char>(c.letter));
        Settings = DEFAULT_SETTINGS;
        endResults.clear();
        open();
        ASSERT_EQ(focusId(), IDC_USE_HIDDEN_HOTKEY);
        // From a control of another row, so that the key has somewhere to go.
        SetFocus(item(IDC_BALLOONS));
        if (c.control == IDC_BALLOONS)
            SetFocus(item(IDC_USE_HIDDEN_HOTKEY));
        bool before = checked(c.control);
        altKey(c.letter);
        if (c.effect == ENDS) {
            EXPECT_EQ(endResults, std::vector<INT_PTR>{c.control});
            continue;
        }
        EXPECT_TRUE(endResults.empty());
        EXPECT_EQ(focusId(), c.control);
        EXPECT_EQ(checked(c.control), c.effect == TOGGLES ? !before : before);
    }
    open(IDD_ABOUT);
    endResults.clear();
    altKey(L'o');
    EXPECT_EQ(endResults, std::vector<INT_PTR>{IDOK}) << "About's OK";
}

TEST_F(Keyboard, EachAccessKeyChoosesItsMenuEntry)
{
    // The menu's own loop, as the tray opens it: a letter typed while it is
    // open chooses the entry whose access key it is. An Esc behind it closes
    // the menu should the letter choose nothing.
    HWND owner = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    for (DWORD sysfilesToo : {0u, 1u}) {
        Settings.sysfilesToo = sysfilesToo;
        buildTrayMenu();
        const std::pair<wchar_t, UINT> cases[] = {{L'h', CMD_TOGGLE_HIDDEN},
                                                  {L'e', CMD_TOGGLE_EXTENSIONS},
                                                  {L's', CMD_SETTINGS},
                                                  {L'a', CMD_ABOUT},
                                                  {L'q', CMD_QUIT}};
        for (auto [letter, command] : cases) {
            SCOPED_TRACE(testing::Message() << static_cast<char>(letter) << " with sysfilesToo " << sysfilesToo);
            PostMessageW(owner, WM_CHAR, letter, 0);
            PostMessageW(owner, WM_KEYDOWN, VK_ESCAPE, 0);
            UINT chosen = ::TrackPopupMenuEx(trayMenu, TPM_RETURNCMD | TPM_NONOTIFY, 100, 100, owner, nullptr);
            EXPECT_EQ(chosen, command);
            MSG left;
            while (PeekMessageW(&left, owner, 0, 0, PM_REMOVE)) {}
        }
        DestroyMenu(trayMenu);
        trayMenu = nullptr;
    }
    DestroyWindow(owner);
}

TEST_F(Keyboard, ScreenReadersHearTheLabels)
{
    // Names as oleacc gives them: the words of the label, the access key's
    // mark gone, and the key as the shortcut. Wine's oleacc gives a hotkey
    // control no name and no shortcut at all; Windows takes both from the
    // label right before it, which the reading-order test pins.
    for (int templateId : {IDD_SETTINGS, IDD_ABOUT}) {
        SCOPED_TRACE(dialogName(templateId));
        open(templateId);
        for (HWND child : children(dialog)) {
            std::wstring label = text(child);
            bool picture = isPicture(child);
            if (label.empty() || picture)
                continue;
            SCOPED_TRACE(testing::Message() << "control " << GetDlgCtrlID(child));
            Accessible heard = accessible(child);
            ASSERT_TRUE(heard.found);
            EXPECT_EQ(heard.name, withoutMark(label)) << std::string(heard.name.begin(), heard.name.end());
            wchar_t letter = accessKey(label);
            // "Alt+h": oleacc gives the letter as the label writes it.
            std::wstring shortcut = letter ? std::wstring(L"Alt+") + letter : L"";
            EXPECT_EQ(CompareStringOrdinal(heard.shortcut.c_str(), -1, shortcut.c_str(), -1, TRUE), CSTR_EQUAL)
                << std::string(heard.shortcut.begin(), heard.shortcut.end());
        }
    }
}
