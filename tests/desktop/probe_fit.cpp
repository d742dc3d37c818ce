// The probe's measure of a running dialog: does every text fit its control?
//
//   zodado_probe fit EXE TITLE [FACE...]
//                                waits for the dialog titled TITLE, reads its
//                                template from EXE and prints
//     "font dpi=<n> points=<n> height=<px> base=<x>,<y> face=<asked>|<got>"
//     one line per control, in template order:
//     "control id=<n> kind=<check|push|static|icon|other> layout=<ok|w,h want w,h>
//      lines=<n> need=<w>,<h> have=<w>,<h> fits=<0|1> offset=<px> text=<text>"
//     (offset: how far a check box pushes its text right)
//                                then, for each FACE, the same lines for the
//                                template laid out in that face instead
//                                (layout=model: the sizes its dialog units
//                                give in that face's base units)
//   zodado_probe dpi             prints "dpi=<n>", the display's DPI
//
// A font handle of another process is of no use here, so the probe makes the
// template's font itself: its face and point size at the display's DPI, as the
// dialog manager does. That the font is the dialog's own shows in the layout:
// each control must have the pixel size its dialog units give with the base
// units of this font ("layout=ok").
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

// The template with that caption, in whichever language the module has it:
// the dialog on the screen is the one the loader picked for Zodado's user.
std::optional<Dialog> templateTitled(HMODULE module, const std::wstring& title)
{
    struct Search {
        const std::wstring* title;
        LPCWSTR name;
        std::optional<Dialog> found;
    } search{&title, nullptr, std::nullopt};
    EnumResourceNamesW(
        module, RT_DIALOG,
        [](HMODULE m, LPCWSTR type, LPWSTR name, LONG_PTR lParam) WINAPI -> BOOL {
            auto* s = reinterpret_cast<Search*>(lParam);
            s->name = name;
            EnumResourceLanguagesW(
                m, type, name,
                [](HMODULE m2, LPCWSTR type2, LPCWSTR, WORD language, LONG_PTR lParam2) WINAPI -> BOOL {
                    auto* s2 = reinterpret_cast<Search*>(lParam2);
                    HRSRC found = FindResourceExW(m2, type2, s2->name, language);
                    auto d = found ? dialog_template::parse(LockResource(LoadResource(m2, found))) : std::nullopt;
                    if (d && d->caption == *s2->title)
                        s2->found = d;
                    return !s2->found;
                },
                lParam);
            return !s->found;
        },
        reinterpret_cast<LONG_PTR>(&search));
    return search.found;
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

// Prints the font line and one line per control of the template `d` laid
// out in `face`: against the running dialog's children where `live` has
// them, else against the sizes the template's dialog units give in that
// font (layout=model), as the dialog manager would make them were the face
// the dialog's. False when the live dialog has other controls than the
// template.
bool measure(const Dialog& d, const std::wstring& face, int screenDpi, const std::vector<HWND>* live)
{
    HFONT font = templateFont(d, face, screenDpi);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldFont = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SIZE alphabet{};
    GetTextExtentPoint32W(dc, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &alphabet);
    int baseX = (alphabet.cx / 26 + 1) / 2, baseY = metrics.tmHeight;
    wchar_t got[LF_FACESIZE] = L"";
    GetTextFaceW(dc, LF_FACESIZE, got);
    say("font dpi=%d points=%d height=%ld base=%d,%d face=%s|%s", screenDpi, d.pointSize, metrics.tmHeight, baseX,
        baseY, narrow(face.c_str()).c_str(), narrow(got).c_str());

    bool same = !live || live->size() == d.controls.size();
    if (!same)
        say("controls template=%d dialog=%d", static_cast<int>(d.controls.size()), static_cast<int>(live->size()));
    for (size_t i = 0; same && i < d.controls.size(); ++i) {
        const Control& c = d.controls[i];
        Kind kind = kindOf(c);
        int wantW = MulDiv(c.cx, baseX, 4), wantH = MulDiv(c.cy, baseY, 8);
        int haveW = wantW, haveH = wantH;
        char layout[64] = "model";
        std::wstring text = kind == Kind::icon || c.text.rfind(L"#", 0) == 0 ? L"" : c.text;
        if (live) {
            HWND control = (*live)[i];
            RECT client{}, frame{};
            GetClientRect(control, &client);
            GetWindowRect(control, &frame);
            haveW = client.right, haveH = client.bottom;
            // The whole window has the template's size (a hotkey control
            // draws a sunken edge inside it); an icon control takes the size
            // of its image.
            int outerW = frame.right - frame.left, outerH = frame.bottom - frame.top;
            std::snprintf(layout, sizeof layout, "ok");
            if ((kind != Kind::icon && (outerW != wantW || outerH != wantH)) || (GetDlgCtrlID(control) & 0xFFFF) != c.id)
                std::snprintf(layout, sizeof layout, "%d,%d/want/%d,%d", outerW, outerH, wantW, wantH);
            wchar_t buffer[512] = L"";
            GetWindowTextW(control, buffer, 512);
            text = kind == Kind::icon ? L"" : buffer;
        }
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
        say("control id=%d kind=%s layout=%s lines=%d need=%d,%d have=%d,%d fits=%d offset=%d text=%s",
            static_cast<short>(c.id), kindName(kind), layout, static_cast<int>(lines.size()), needW, needH, haveW,
            haveH, fits ? 1 : 0, offset, narrow(text.c_str()).c_str());
    }
    SelectObject(dc, oldFont);
    DeleteDC(dc);
    DeleteObject(font);
    return same;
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
    const std::wstring exe = argv[0], title = argv[1];
    ULONG_PTR cookie = activateManifestOf(exe);

    HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    auto d = module ? templateTitled(module, title) : std::nullopt;
    if (!d) {
        say("no template titled %s in %s", narrow(title.c_str()).c_str(), narrow(exe.c_str()).c_str());
        return 1;
    }
    HWND dialog = nullptr;
    while (!(dialog = FindWindowW(L"#32770", title.c_str())) && GetTickCount() - started < PATIENCE_MS)
        Sleep(50);
    if (!dialog) {
        say("none");
        return 1;
    }
    std::vector<HWND> live = children(dialog);
    bool same = measure(*d, d->font, screenDpi, &live);
    // The other faces asked for: the template as it would be laid out in each.
    for (int i = 2; same && i < argc; ++i)
        measure(*d, argv[i], screenDpi, nullptr);
    FreeLibrary(module);
    if (cookie)
        DeactivateActCtx(0, cookie);
    return same ? 0 : 1;
}
