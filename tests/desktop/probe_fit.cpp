// The probe's measure of a running dialog: does every text fit its control,
// and does the dialog hold its controls without one over another?
//
//   zodado_probe fit EXE ID TITLE [FACE...]  waits for the dialog titled TITLE, reads
//                                its template ID from EXE and prints
//     "font dpi=<n> points=<n> height=<px> base=<x>,<y> face=<asked>|<got>"
//     one line per control, in template order:
//     "control id=<n> kind=<check|push|static|icon|other> place=<same|grown|wrong>
//      lines=<n> need=<w>,<h> have=<w>,<h> fits=<0|1> offset=<px> text=<text>"
//     (place: where the control is against where the template's dialog units
//     put it in this font: the same, grown (wider, or further right, never
//     less), or wrong; offset: how far a check box pushes its text right)
//     and last "layout client=<w>,<h> template=<w>,<h> overlaps=<i/j,...|-> outside=<i,...|->"
//     (controls by their place in the template, from 1);
//     then, for each FACE after TITLE, the font line of the template's font in it
//   zodado_probe dpi             prints "dpi=<n>", the display's DPI
//
// A font handle of another process is of no use here, so the probe makes the
// template's font itself: its face and point size at the display's DPI, as the
// dialog manager does. That the font is the dialog's own shows in the layout:
// the dialog grows its controls only sideways to fit their words, so each
// control's top and height, and the whole size of a control without text (a
// hotkey field), are what the dialog units give with this font's base units.
//
// What a text needs: the widest of its lines (a line feed starts a new one;
// blanks before a line feed are not drawn) in that font, and one font height
// per line. A check box draws its box and a gap before the text: how far the
// text is pushed right is measured on a check box of the same class, style and
// font made here and painted into a bitmap, against the same text drawn
// plainly. A push button keeps its frame and focus rectangle clear of the
// text. A static control wraps a line that is wider than itself, so a wider
// line does not fit there either.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "../dialog_template.h"
#include "probe.h"

namespace {

using dialog_template::Control;
using dialog_template::Dialog;

enum class Kind { check, push, statik, icon, other };

Kind kindOf(const Control& c)
{
    if (c.windowClass == L"#128") {
        DWORD type = c.style & BS_TYPEMASK;
        if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
            type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON)
            return Kind::check;
        if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON)
            return Kind::push;
    }
    if (c.windowClass == L"#130")
        return (c.style & SS_TYPEMASK) == SS_ICON ? Kind::icon : Kind::statik;
    return Kind::other;
}

const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::check: return "check";
    case Kind::push: return "push";
    case Kind::statik: return "static";
    case Kind::icon: return "icon";
    default: return "other";
    }
}

// The dialog template `id` of the module: one for every language.
std::optional<Dialog> templateNumbered(HMODULE module, int id)
{
    HRSRC found = FindResourceExW(module, RT_DIALOG, MAKEINTRESOURCEW(id), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
    return found ? dialog_template::parse(LockResource(LoadResource(module, found))) : std::nullopt;
}

std::vector<std::wstring> linesOf(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(L'\n', start);
        std::wstring line = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        while (!line.empty() && (line.back() == L' ' || line.back() == L'\r'))
            line.pop_back();
        lines.push_back(line);
        if (end == std::wstring::npos)
            return lines;
        start = end + 1;
    }
}

// A 32-bit top-down bitmap selected into a memory DC, filled with one colour.
struct Canvas {
    Canvas(int w, int h) : width(w), height(h)
    {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
        old = SelectObject(dc, bitmap);
        std::fill(bits, bits + width * height, 0x00FFFFFFu);
    }
    ~Canvas()
    {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // The first column in which this canvas differs from the other one, or
    // holds anything but white when there is none; -1 for none.
    int firstColumn(const Canvas* other = nullptr) const
    {
        for (int x = 0; x < width; ++x)
            for (int y = 0; y < height; ++y) {
                DWORD pixel = bits[y * width + x] & 0xFFFFFF;
                if (other ? pixel != (other->bits[y * width + x] & 0xFFFFFF) : pixel != 0xFFFFFF)
                    return x;
            }
        return -1;
    }
    int width, height;
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    DWORD* bits = nullptr;
};

// How far right of the check box's left edge its text begins, beyond where
// the same text drawn plainly begins: the box and its gap.
int checkBoxTextOffset(const Control& c, const std::wstring& text, HFONT font, int height)
{
    const int width = 2000;
    HWND parent = CreateWindowExW(0, L"#32770", L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
    DWORD style = (c.style & ~(WS_VISIBLE | WS_TABSTOP | WS_GROUP)) | WS_CHILD;
    auto paint = [&](const wchar_t* label) {
        auto* canvas = new Canvas(width, height);
        HWND box = CreateWindowExW(0, L"Button", label, style, 0, 0, width, height, parent, nullptr, nullptr, nullptr);
        SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        SendMessageW(box, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas->dc), PRF_CLIENT | PRF_ERASEBKGND);
        DestroyWindow(box);
        return canvas;
    };
    // The same lines in blanks: nothing shows, and the box sits where it
    // sits beside the text.
    std::wstring blanks = text;
    for (wchar_t& ch : blanks)
        ch = ch == L'\n' ? ch : L' ';
    Canvas* bare = paint(blanks.c_str());
    Canvas* labelled = paint(text.c_str());
    int inButton = labelled->firstColumn(bare);
    delete bare;
    delete labelled;
    DestroyWindow(parent);

    Canvas plain(width, height);
    HGDIOBJ old = SelectObject(plain.dc, font);
    SetTextColor(plain.dc, RGB(0, 0, 0));
    SetBkMode(plain.dc, TRANSPARENT);
    RECT r{0, 0, width, height};
    DrawTextW(plain.dc, text.c_str(), -1, &r, DT_LEFT | DT_TOP | DT_NOCLIP);
    SelectObject(plain.dc, old);
    int inPlain = plain.firstColumn();
    return inButton < 0 || inPlain < 0 ? -1 : inButton - inPlain;
}

// Each child of the dialog in creation order.
std::vector<HWND> children(HWND dialog)
{
    std::vector<HWND> list;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        list.push_back(child);
    return list;
}

}  // namespace

static int displayDpi()
{
    // Pixels as the display has them, not scaled to 96 DPI for this process.
    SetProcessDPIAware();
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

int dpi()
{
    say("dpi=%d", displayDpi());
    return 0;
}

namespace {

// The dialog's font: the template's face and point size at the display's DPI,
// as the dialog manager makes it.
HFONT templateFont(const Dialog& d, const std::wstring& face, int screenDpi)
{
    return CreateFontW(-MulDiv(d.pointSize, screenDpi, 72), 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                       face.c_str());
}

// Prints the font line, one line per control of the running dialog against
// the template `d`, and the layout line. False when the dialog has other
// controls than the template.
// The template's font in `face` at the display's DPI, selected into a
// memory DC of its own, with its metrics and base units; says its font line.
struct TemplateFont {
    TemplateFont(const Dialog& d, const std::wstring& face, int screenDpi)
        : font(templateFont(d, face, screenDpi)), dc(CreateCompatibleDC(nullptr)), kept(SelectObject(dc, font))
    {
        GetTextMetricsW(dc, &metrics);
        SIZE alphabet{};
        GetTextExtentPoint32W(dc, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &alphabet);
        baseX = (alphabet.cx / 26 + 1) / 2;
        baseY = metrics.tmHeight;
        wchar_t got[LF_FACESIZE] = L"";
        GetTextFaceW(dc, LF_FACESIZE, got);
        say("font dpi=%d points=%d height=%ld base=%d,%d face=%s|%s", screenDpi, d.pointSize, metrics.tmHeight, baseX,
            baseY, narrow(face.c_str()).c_str(), narrow(got).c_str());
    }
    ~TemplateFont()
    {
        SelectObject(dc, kept);
        DeleteDC(dc);
        DeleteObject(font);
    }
    HFONT font;
    HDC dc;
    HGDIOBJ kept;
    TEXTMETRICW metrics{};
    int baseX = 0, baseY = 0;
};

bool measure(const Dialog& d, HWND dialog, int screenDpi)
{
    TemplateFont made(d, d.font, screenDpi);
    HFONT font = made.font;
    HDC dc = made.dc;
    const TEXTMETRICW& metrics = made.metrics;
    int baseX = made.baseX, baseY = made.baseY;

    std::vector<HWND> live = children(dialog);
    if (live.size() != d.controls.size()) {
        say("controls template=%d dialog=%d", static_cast<int>(d.controls.size()), static_cast<int>(live.size()));
        return false;
    }
    std::vector<RECT> places;
    for (size_t i = 0; i < d.controls.size(); ++i) {
        const Control& c = d.controls[i];
        Kind kind = kindOf(c);
        HWND control = live[i];
        // Where the template puts it, and where it is, in the dialog's client
        // coordinates.
        RECT want{MulDiv(c.x, baseX, 4), MulDiv(c.y, baseY, 8), 0, 0};
        want.right = want.left + MulDiv(c.cx, baseX, 4);
        want.bottom = want.top + MulDiv(c.cy, baseY, 8);
        RECT place{};
        GetWindowRect(control, &place);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&place), 2);
        places.push_back(place);
        wchar_t buffer[512] = L"";
        GetWindowTextW(control, buffer, 512);
        std::wstring text = kind == Kind::icon ? L"" : buffer;
        const char* where = "same";
        if (kind == Kind::icon) {
            // Its image's size (SS_REALSIZEIMAGE), where the template puts it.
            if (place.left != want.left || place.top != want.top)
                where = "wrong";
        } else if (!EqualRect(&place, &want)) {
            bool sideways = place.top == want.top && place.bottom - place.top == want.bottom - want.top &&
                            place.left >= want.left && place.right - place.left >= want.right - want.left;
            bool textless = c.text.empty();
            where = sideways && !(textless && place.right - place.left != want.right - want.left) ? "grown" : "wrong";
        }
        if ((GetDlgCtrlID(control) & 0xFFFF) != c.id)
            where = "wrong";
        RECT client{};
        GetClientRect(control, &client);
        int haveW = client.right, haveH = client.bottom;
        std::vector<std::wstring> lines = linesOf(text);
        int widest = 0;
        for (const std::wstring& line : lines) {
            RECT r{0, 0, 0, 0};
            DrawTextW(dc, line.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_LEFT);
            widest = std::max(widest, static_cast<int>(r.right));
        }
        int needW = widest, needH = static_cast<int>(lines.size()) * metrics.tmHeight, offset = 0;
        if (kind == Kind::check) {
            offset = checkBoxTextOffset(c, text, font, haveH);
            needW = offset < 0 ? 1 << 20 : widest + offset;
        } else if (kind == Kind::push) {
            // The raised frame and, inside it, the focus rectangle.
            needW += 2 * (GetSystemMetrics(SM_CXEDGE) + 1);
        }
        bool fits = kind == Kind::icon || kind == Kind::other || text.empty() || (needW <= haveW && needH <= haveH);
        say("control id=%d kind=%s place=%s lines=%d need=%d,%d have=%d,%d fits=%d offset=%d text=%s",
            static_cast<short>(c.id), kindName(kind), where, static_cast<int>(lines.size()), needW, needH, haveW,
            haveH, fits ? 1 : 0, offset, narrow(text.c_str()).c_str());
    }
    // The dialog holds every control, none over another.
    RECT client{};
    GetClientRect(dialog, &client);
    std::string overlaps, outside;
    for (size_t i = 0; i < places.size(); ++i) {
        const RECT& r = places[i];
        if (r.left < 0 || r.top < 0 || r.right > client.right || r.bottom > client.bottom)
            outside += (outside.empty() ? "" : ",") + std::to_string(i + 1);
        for (size_t j = 0; j < i; ++j) {
            RECT both;
            if (IntersectRect(&both, &r, &places[j]))
                overlaps += (overlaps.empty() ? "" : ",") + std::to_string(j + 1) + "/" + std::to_string(i + 1);
        }
    }
    say("layout client=%ld,%ld template=%d,%d overlaps=%s outside=%s", client.right, client.bottom,
        MulDiv(d.cx, baseX, 4), MulDiv(d.cy, baseY, 8), overlaps.empty() ? "-" : overlaps.c_str(),
        outside.empty() ? "-" : outside.c_str());
    return true;
}

// The same class of check box as the program's: its own manifest's
// dependency on the Common Controls. Returns the cookie to deactivate.
ULONG_PTR activateManifestOf(const std::wstring& exe)
{
    ACTCTXW context{};
    context.cbSize = sizeof context;
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = exe.c_str();
    context.lpResourceName = MAKEINTRESOURCEW(1);
    HANDLE actctx = CreateActCtxW(&context);
    ULONG_PTR cookie = 0;
    if (actctx != INVALID_HANDLE_VALUE)
        ActivateActCtx(actctx, &cookie);
    return cookie;
}

}  // namespace

int fit(int argc, wchar_t** argv)
{
    int screenDpi = displayDpi();
    const std::wstring exe = argv[0], title = argv[2];
    ULONG_PTR cookie = activateManifestOf(exe);

    HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    auto d = module ? templateNumbered(module, _wtoi(argv[1])) : std::nullopt;
    if (!d) {
        say("no template %s in %s", narrow(argv[1]).c_str(), narrow(exe.c_str()).c_str());
        return 1;
    }
    HWND dialog = nullptr;
    while (!(dialog = FindWindowW(L"#32770", title.c_str())) && GetTickCount() - started < PATIENCE_MS)
        Sleep(50);
    if (!dialog) {
        say("none");
        return 1;
    }
    bool same = measure(*d, dialog, screenDpi);
    // The font lines of the faces asked for, to tell the dialog's face by.
    for (int i = 3; i < argc; ++i)
        TemplateFont{*d, argv[i], screenDpi};
    FreeLibrary(module);
    if (cookie)
        DeactivateActCtx(0, cookie);
    return same ? 0 : 1;
}
