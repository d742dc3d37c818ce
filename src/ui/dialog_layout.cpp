#include "ui/dialog_layout.h"

#include "base/base.h"
#include "base/winapi.h"

namespace {

LONG larger(LONG a, LONG b) { return a > b ? a : b; }

// One axis of a control: where it begins and ends along it, where across it,
// and how much it needs along it.
struct Extent {
    LONG low, high, acrossLow, acrossHigh, need;
    LONG shift, grow;
};

// Along one axis (x, or y with the rectangles read across): each control
// grows to its need, and each keeps its distance from every control before
// it that it faces across the axis, however far those moved and grew.
// Controls that began at the same place still begin at the same place.
void spread(Extent* items, int count)
{
    bool done[MAX_LAID_CONTROLS] = {};
    for (int i = 0; i < count; ++i)
        items[i].grow = larger(0, items[i].need - (items[i].high - items[i].low));
    // The controls by where they begin, those at one place together: every
    // control before one begins at a place handled earlier.
    for (;;) {
        int first = -1;
        for (int i = 0; i < count; ++i)
            if (!done[i] && (first < 0 || items[i].low < items[first].low))
                first = i;
        if (first < 0)
            return;
        LONG place = items[first].low, shift = 0;
        for (int i = 0; i < count; ++i) {
            if (done[i] || items[i].low != place)
                continue;
            for (int j = 0; j < count; ++j) {
                const Extent& before = items[j];
                bool facing = before.acrossLow < items[i].acrossHigh && items[i].acrossLow < before.acrossHigh;
                if (facing && before.high <= place)
                    shift = larger(shift, before.shift + before.grow);
            }
        }
        for (int i = 0; i < count; ++i)
            if (!done[i] && items[i].low == place) {
                items[i].shift = shift;
                done[i] = true;
            }
    }
}

void spreadAlong(LaidControl* controls, int count, bool vertical)
{
    Extent items[MAX_LAID_CONTROLS];
    for (int i = 0; i < count; ++i) {
        const RECT& r = controls[i].rect;
        items[i] = vertical ? Extent{r.top, r.bottom, r.left, r.right, controls[i].need.cy, 0, 0}
                            : Extent{r.left, r.right, r.top, r.bottom, controls[i].need.cx, 0, 0};
    }
    spread(items, count);
    for (int i = 0; i < count; ++i) {
        RECT& r = controls[i].rect;
        LONG& low = vertical ? r.top : r.left;
        LONG& high = vertical ? r.bottom : r.right;
        low += items[i].shift;
        high += items[i].shift + items[i].grow;
    }
}

}  // namespace

SIZE fitLayout(LaidControl* controls, int count, SIZE client)
{
    if (count <= 0 || count > MAX_LAID_CONTROLS)
        return client;
    // The margins the layout has: its left one (the buttons keep to it at
    // least), and its right and bottom ones, which the dialog keeps as it grows.
    LONG left = controls[0].rect.left, right = 0, bottom = 0;
    LONG buttonsLeft = client.cx, buttonsRight = 0;
    for (int i = 0; i < count; ++i) {
        const RECT& r = controls[i].rect;
        left = r.left < left ? r.left : left;
        right = larger(right, r.right);
        bottom = larger(bottom, r.bottom);
        if (controls[i].button) {
            buttonsLeft = r.left < buttonsLeft ? r.left : buttonsLeft;
            buttonsRight = larger(buttonsRight, r.right);
        }
    }
    LONG rightMargin = larger(0, client.cx - right), bottomMargin = larger(0, client.cy - bottom);
    LONG buttonsToRight = client.cx - buttonsRight;
    bool centred = buttonsRight > 0 && (buttonsLeft - buttonsToRight <= 1 && buttonsToRight - buttonsLeft <= 1);

    spreadAlong(controls, count, false);

    SIZE fitted = client;
    LONG grownButtonsLeft = client.cx, grownButtonsRight = 0;
    for (int i = 0; i < count; ++i) {
        const RECT& r = controls[i].rect;
        if (controls[i].button) {
            grownButtonsLeft = r.left < grownButtonsLeft ? r.left : grownButtonsLeft;
            grownButtonsRight = larger(grownButtonsRight, r.right);
        } else {
            fitted.cx = larger(fitted.cx, r.right + rightMargin);
        }
    }
    if (grownButtonsRight > 0) {
        // The row of buttons, as wide as its buttons now are, keeps to the
        // right margin or to the middle, and clear of the left margin.
        LONG row = grownButtonsRight - grownButtonsLeft;
        fitted.cx = larger(fitted.cx, centred ? row + 2 * left : left + row + buttonsToRight);
        LONG grownBy = row - (buttonsRight - buttonsLeft);
        LONG moveBy = centred ? buttonsLeft + (fitted.cx - client.cx - grownBy) / 2 - grownButtonsLeft
                              : fitted.cx - buttonsToRight - grownButtonsRight;
        for (int i = 0; i < count; ++i)
            if (controls[i].button) {
                controls[i].rect.left += moveBy;
                controls[i].rect.right += moveBy;
            }
    }

    spreadAlong(controls, count, true);
    for (int i = 0; i < count; ++i)
        fitted.cy = larger(fitted.cy, controls[i].rect.bottom + bottomMargin);
    return fitted;
}

namespace {

bool isClass(HWND control, const wchar_t* name)
{
    wchar_t found[16] = L"";
    win.GetClassNameW(control, found, 16);
    return sameText(found, name);
}

// What a text needs in the font selected into `dc`: its widest line (a line
// feed starts a new one; the blanks before it are not drawn, and an access
// key's & is not either) and a line height for each line.
SIZE textNeed(HDC dc, const wchar_t* text, LONG lineHeight)
{
    SIZE need{0, 0};
    for (const wchar_t* line = text;; ++line) {
        const wchar_t* end = line;
        while (*end && *end != L'\n')
            ++end;
        int length = static_cast<int>(end - line);
        while (length > 0 && (line[length - 1] == L' ' || line[length - 1] == L'\r'))
            --length;
        RECT r{0, 0, 0, 0};
        if (length)
            win.DrawTextW(dc, line, length, &r, DT_CALCRECT | DT_SINGLELINE | DT_LEFT);
        need.cx = larger(need.cx, r.right - r.left);
        need.cy += lineHeight;
        if (!*end)
            return need;
        line = end;
    }
}

// The dialog's DPI, which on a monitor of another scaling is not the one
// Zodado started with; Windows before 10 1607 lacks the call, and there the
// dialogs have the DPI the program started with, the screen's.
UINT dpiOf(HWND dialog, HDC dc)
{
    auto dpiForWindow = laterSystemFunction<UINT(WINAPI*)(HWND)>(L"user32.dll", "GetDpiForWindow");
    UINT dpi = dpiForWindow ? dpiForWindow(dialog) : 0;
    return dpi ? dpi : static_cast<UINT>(win.GetDeviceCaps(dc, LOGPIXELSX));
}

}  // namespace

void fitDialog(HWND dialog)
{
    HWND children[MAX_LAID_CONTROLS];
    LaidControl controls[MAX_LAID_CONTROLS];
    int count = 0;
    for (HWND child = win.GetWindow(dialog, GW_CHILD); child && count < MAX_LAID_CONTROLS;
         child = win.GetWindow(child, GW_HWNDNEXT))
        children[count++] = child;

    HDC dc = win.GetDC(dialog);
    HGDIOBJ kept = win.SelectObject(dc, reinterpret_cast<HGDIOBJ>(win.SendMessageW(dialog, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    win.GetTextMetricsW(dc, &metrics);
    // A check box draws its box (13 pixels at 96 DPI, in proportion at
    // others), then a gap of half a digit's width, then its text inside the
    // focus rectangle, a pixel wider on either side; a push button its raised
    // edge (two pixels at 96 DPI) and, inside it, the focus rectangle a pixel
    // off the text.
    RECT digit{0, 0, 0, 0};
    win.DrawTextW(dc, L"0", 1, &digit, DT_CALCRECT | DT_SINGLELINE);
    int dpi = static_cast<int>(dpiOf(dialog, dc));
    LONG checkBox = 12 * dpi / 96 + 1 + digit.right / 2 + 2;
    LONG buttonFrame = 2 * (2 * dpi / 96 + 1);
    for (int i = 0; i < count; ++i) {
        HWND child = children[i];
        LaidControl& c = controls[i];
        // Logical client coordinates: MapWindowPoints turns a mirrored
        // dialog's rectangle round so that left is still the smaller.
        win.GetWindowRect(child, &c.rect);
        win.MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&c.rect), 2);
        c.need = {0, 0};
        c.button = false;
        LONG style = win.GetWindowLongW(child, GWL_STYLE);
        // Statics of text, not of an image; buttons of every kind.
        bool button = isClass(child, L"Button");
        LONG type = style & SS_TYPEMASK;
        bool text = type <= SS_RIGHT || type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP;
        if (!button && !(isClass(child, L"Static") && text))
            continue;
        wchar_t words[512];
        words[0] = L'\0';
        win.GetWindowTextW(child, words, 512);
        if (!words[0])
            continue;
        c.need = textNeed(dc, words, metrics.tmHeight);
        if (button) {
            LONG kind = style & BS_TYPEMASK;
            c.button = kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON;
            c.need.cx += c.button ? buttonFrame : checkBox;
        }
    }
    win.SelectObject(dc, kept);
    win.ReleaseDC(dialog, dc);

    RECT client{};
    win.GetClientRect(dialog, &client);
    SIZE was{client.right, client.bottom};
    RECT before[MAX_LAID_CONTROLS];
    for (int i = 0; i < count; ++i)
        before[i] = controls[i].rect;
    SIZE fitted = fitLayout(controls, count, was);
    for (int i = 0; i < count; ++i) {
        const RECT& r = controls[i].rect;
        const RECT& b = before[i];
        if (r.left != b.left || r.top != b.top || r.right != b.right || r.bottom != b.bottom)
            win.SetWindowPos(children[i], nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                             SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (fitted.cx == was.cx && fitted.cy == was.cy)
        return;
    // Grown by as much as its client area, about its centre.
    RECT frame{};
    win.GetWindowRect(dialog, &frame);
    LONG wider = fitted.cx - was.cx, taller = fitted.cy - was.cy;
    win.SetWindowPos(dialog, nullptr, frame.left - wider / 2, frame.top - taller / 2, frame.right - frame.left + wider,
                     frame.bottom - frame.top + taller, SWP_NOZORDER | SWP_NOACTIVATE);
}

void showWords(HWND dialog, const DialogWords& words)
{
    win.SetWindowTextW(dialog, loadText(words.caption));
    int i = 0;
    for (HWND child = win.GetWindow(dialog, GW_CHILD); child && i < words.count;
         child = win.GetWindow(child, GW_HWNDNEXT), ++i) {
        if (!words.texts[i])
            continue;
        wchar_t text[512];
        text[0] = L'\0';
        copyString(text, 512, 0, words.texts[i], words.argument);
        win.SetWindowTextW(child, text);
    }
    fitDialog(dialog);
}

bool dialogLayoutMessage(HWND dialog, UINT message, INT_PTR& result)
{
    switch (message) {
    case WM_DPICHANGED:
        // Let through: the dialog manager scales the dialog first.
        win.PostMessageW(dialog, WM_FIT_AGAIN, 0, 0);
        result = FALSE;
        return true;
    case WM_FIT_AGAIN:
        fitDialog(dialog);
        result = TRUE;
        return true;
    default: return false;
    }
}
