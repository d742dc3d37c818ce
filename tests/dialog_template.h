// Reads a classic (not extended) dialog template as it lies in a module's
// resources: the header, the font, and every control with its class and text.
// Used by the resource read-back test and by the probe, which lays the
// template beside the running dialog.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace dialog_template {

struct Control {
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;
    WORD id;
    std::wstring windowClass;  // "#128" for a class atom
    std::wstring text;         // "#101" for a resource number
};

struct Dialog {
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;
    std::wstring menu, windowClass, caption, font;
    WORD pointSize;
    std::vector<Control> controls;
};

// A name-or-ordinal field.
inline std::wstring readField(const WORD*& p)
{
    if (*p == 0xFFFF) {
        std::wstring ordinal = L"#" + std::to_wstring(p[1]);
        p += 2;
        return ordinal;
    }
    std::wstring text(reinterpret_cast<const wchar_t*>(p));
    p += text.size() + 1;
    return text;
}

inline const WORD* alignDword(const WORD* p, const void* start)
{
    size_t offset = reinterpret_cast<const BYTE*>(p) - static_cast<const BYTE*>(start);
    return offset % 4 ? p + 1 : p;
}

// Nothing for an extended template.
inline std::optional<Dialog> parse(const void* data)
{
    auto* header = static_cast<const DLGTEMPLATE*>(data);
    if (reinterpret_cast<const WORD*>(data)[1] == 0xFFFF)
        return std::nullopt;
    Dialog d{header->style, header->dwExtendedStyle, header->x, header->y, header->cx, header->cy, {}, {}, {}, {}, 0,
             {}};
    const WORD* p = reinterpret_cast<const WORD*>(header + 1);
    d.menu = readField(p);
    d.windowClass = readField(p);
    d.caption = readField(p);
    if (d.style & DS_SETFONT) {
        d.pointSize = *p++;
        d.font = readField(p);
    }
    for (int i = 0; i < header->cdit; ++i) {
        p = alignDword(p, data);
        auto* item = reinterpret_cast<const DLGITEMTEMPLATE*>(p);
        Control c{item->style, item->dwExtendedStyle, item->x, item->y, item->cx, item->cy, item->id, {}, {}};
        p = reinterpret_cast<const WORD*>(item + 1);
        c.windowClass = readField(p);
        c.text = readField(p);
        WORD extra = *p++;
        p = reinterpret_cast<const WORD*>(reinterpret_cast<const BYTE*>(p) + extra);
        d.controls.push_back(c);
    }
    return d;
}

}  // namespace dialog_template
