#include "layouts.h"

#include <vector>

#include "base/winapi.h"

FakeKeyboardLog fakeKeyboardLog;

namespace {

enum State { PLAIN, SHIFT, ALTGR, SHIFT_ALTGR };

struct Typed {
    WORD layout;
    UINT key;
    State state;
    wchar_t character;
    bool dead = false;
};

// The AltGr characters of the letter, digit and punctuation keys, by virtual
// key, as the layouts' tables in Windows (kbduk, kbdgr, kbdfr, kbdpl1, kbdcz)
// have them; US English has none. Besides, the plain characters that differ
// from US English on the keys used here.
const Typed TABLES[] = {
    // United Kingdom (kbduk)
    {LAYOUT_UK, '4', ALTGR, L'\u20AC'},  // €
    {LAYOUT_UK, 'A', ALTGR, L'\u00E1'},
    {LAYOUT_UK, 'E', ALTGR, L'\u00E9'},  // é
    {LAYOUT_UK, 'I', ALTGR, L'\u00ED'},
    {LAYOUT_UK, 'O', ALTGR, L'\u00F3'},
    {LAYOUT_UK, 'U', ALTGR, L'\u00FA'},
    {LAYOUT_UK, 'A', SHIFT_ALTGR, L'\u00C1'},
    {LAYOUT_UK, 'E', SHIFT_ALTGR, L'\u00C9'},  // É
    {LAYOUT_UK, 'I', SHIFT_ALTGR, L'\u00CD'},
    {LAYOUT_UK, 'O', SHIFT_ALTGR, L'\u00D3'},
    {LAYOUT_UK, 'U', SHIFT_ALTGR, L'\u00DA'},
    {LAYOUT_UK, VK_OEM_8, ALTGR, L'\u00A6'},  // ¦ on the key left of 1
    // German (kbdgr)
    {LAYOUT_GERMAN, 'Q', ALTGR, L'@'},
    {LAYOUT_GERMAN, 'E', ALTGR, L'\u20AC'},
    {LAYOUT_GERMAN, 'M', ALTGR, L'\u00B5'},
    {LAYOUT_GERMAN, '2', ALTGR, L'\u00B2'},
    {LAYOUT_GERMAN, '3', ALTGR, L'\u00B3'},
    {LAYOUT_GERMAN, '7', ALTGR, L'{'},
    {LAYOUT_GERMAN, '8', ALTGR, L'['},
    {LAYOUT_GERMAN, '9', ALTGR, L']'},
    {LAYOUT_GERMAN, '0', ALTGR, L'}'},
    {LAYOUT_GERMAN, VK_OEM_4, ALTGR, L'\\'},  // the ß key
    {LAYOUT_GERMAN, VK_OEM_PLUS, ALTGR, L'~'},
    {LAYOUT_GERMAN, VK_OEM_102, ALTGR, L'|'},  // the < key
    {LAYOUT_GERMAN, VK_OEM_4, PLAIN, L'\u00DF'},
    // French (kbdfr): the digit row types its signs plain and its digits with Shift.
    {LAYOUT_FRENCH, 'E', ALTGR, L'\u20AC'},
    {LAYOUT_FRENCH, '2', ALTGR, L'~', true},
    {LAYOUT_FRENCH, '3', ALTGR, L'#'},
    {LAYOUT_FRENCH, '4', ALTGR, L'{'},
    {LAYOUT_FRENCH, '5', ALTGR, L'['},
    {LAYOUT_FRENCH, '6', ALTGR, L'|'},
    {LAYOUT_FRENCH, '7', ALTGR, L'`', true},
    {LAYOUT_FRENCH, '8', ALTGR, L'\\'},
    {LAYOUT_FRENCH, '9', ALTGR, L'^'},
    {LAYOUT_FRENCH, '0', ALTGR, L'@'},
    {LAYOUT_FRENCH, VK_OEM_4, ALTGR, L']'},
    {LAYOUT_FRENCH, VK_OEM_PLUS, ALTGR, L'}'},
    {LAYOUT_FRENCH, VK_OEM_1, ALTGR, L'\u00A4'},
    {LAYOUT_FRENCH, '2', PLAIN, L'\u00E9'},
    {LAYOUT_FRENCH, '7', PLAIN, L'\u00E8'},
    {LAYOUT_FRENCH, '0', PLAIN, L'\u00E0'},
    // Polish (Programmers) (kbdpl1)
    {LAYOUT_POLISH, 'A', ALTGR, L'\u0105'},
    {LAYOUT_POLISH, 'C', ALTGR, L'\u0107'},
    {LAYOUT_POLISH, 'E', ALTGR, L'\u0119'},  // ę
    {LAYOUT_POLISH, 'L', ALTGR, L'\u0142'},
    {LAYOUT_POLISH, 'N', ALTGR, L'\u0144'},
    {LAYOUT_POLISH, 'O', ALTGR, L'\u00F3'},
    {LAYOUT_POLISH, 'S', ALTGR, L'\u015B'},
    {LAYOUT_POLISH, 'U', ALTGR, L'\u20AC'},
    {LAYOUT_POLISH, 'X', ALTGR, L'\u017A'},
    {LAYOUT_POLISH, 'Z', ALTGR, L'\u017C'},
    {LAYOUT_POLISH, 'A', SHIFT_ALTGR, L'\u0104'},
    {LAYOUT_POLISH, 'C', SHIFT_ALTGR, L'\u0106'},
    {LAYOUT_POLISH, 'E', SHIFT_ALTGR, L'\u0118'},  // Ę
    {LAYOUT_POLISH, 'L', SHIFT_ALTGR, L'\u0141'},
    {LAYOUT_POLISH, 'N', SHIFT_ALTGR, L'\u0143'},
    {LAYOUT_POLISH, 'O', SHIFT_ALTGR, L'\u00D3'},
    {LAYOUT_POLISH, 'S', SHIFT_ALTGR, L'\u015A'},
    {LAYOUT_POLISH, 'X', SHIFT_ALTGR, L'\u0179'},
    {LAYOUT_POLISH, 'Z', SHIFT_ALTGR, L'\u017B'},
    // Czech (kbdcz, QWERTZ): the digit row's AltGr characters are dead accents.
    {LAYOUT_CZECH, 'Q', ALTGR, L'\\'},
    {LAYOUT_CZECH, 'W', ALTGR, L'|'},
    {LAYOUT_CZECH, 'E', ALTGR, L'\u20AC'},
    {LAYOUT_CZECH, 'F', ALTGR, L'['},
    {LAYOUT_CZECH, 'G', ALTGR, L']'},
    {LAYOUT_CZECH, 'X', ALTGR, L'#'},
    {LAYOUT_CZECH, 'C', ALTGR, L'&'},
    {LAYOUT_CZECH, 'V', ALTGR, L'@'},
    {LAYOUT_CZECH, 'B', ALTGR, L'{'},
    {LAYOUT_CZECH, 'N', ALTGR, L'}'},
    {LAYOUT_CZECH, '2', ALTGR, L'\u02C7', true},  // caron
    {LAYOUT_CZECH, '3', ALTGR, L'^', true},
    {LAYOUT_CZECH, '9', ALTGR, L'\u00B4', true},  // acute
    {LAYOUT_CZECH, '2', PLAIN, L'\u011B'},        // ě
};

std::vector<WORD> layouts;
bool oldWindows;

HKL handleOf(WORD layout)
{
    return reinterpret_cast<HKL>(static_cast<UINT_PTR>(layout) << 16 | layout);
}

// What every layout here types without AltGr where the table says nothing:
// the letters, digits, Space, the keypad's digits and US English's signs.
wchar_t commonCharacter(UINT key, bool shift)
{
    if (key >= 'A' && key <= 'Z')
        return shift ? static_cast<wchar_t>(key) : static_cast<wchar_t>(key - 'A' + 'a');
    if (key >= '0' && key <= '9')
        return shift ? L")!@#$%^&*("[key - '0'] : static_cast<wchar_t>(key);
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9)
        return static_cast<wchar_t>(L'0' + key - VK_NUMPAD0);
    switch (key) {
    case VK_SPACE: return L' ';
    case VK_OEM_1: return shift ? L':' : L';';
    case VK_OEM_PLUS: return shift ? L'+' : L'=';
    case VK_OEM_COMMA: return shift ? L'<' : L',';
    case VK_OEM_4: return shift ? L'{' : L'[';
    case VK_RETURN: return L'\r';
    default: return 0;
    }
}

int WINAPI fakeLayoutList(int size, HKL* out)
{
    if (size == 0)
        return static_cast<int>(layouts.size());
    int count = 0;
    for (WORD layout : layouts)
        if (count < size)
            out[count++] = handleOf(layout);
    return count;
}

int WINAPI fakeToUnicodeEx(UINT key, UINT scanCode, const BYTE* keys, LPWSTR out, int size, UINT flags, HKL hkl)
{
    bool keepsState = (flags & 0x4) && !oldWindows;
    if (!(flags & 0x4))
        ++fakeKeyboardLog.callsChangingState;
    if (scanCode == 0 && key >= 'A' && key <= 'Z')  // Wine maps the letters at least
        ++fakeKeyboardLog.callsWithoutScanCode;
    if (size < 2)
        return 0;
    // A dead key left pending by the call before: Windows types the accent
    // and this key's character together (no composition here) and clears it.
    if (fakeKeyboardLog.pendingDeadKey) {
        out[0] = fakeKeyboardLog.pendingDeadKey;
        out[1] = 0;
        fakeKeyboardLog.pendingDeadKey = 0;
        return 1;
    }
    bool shift = keys[VK_SHIFT] & 0x80;
    bool altGr = (keys[VK_CONTROL] & 0x80) && (keys[VK_MENU] & 0x80);
    bool control = keys[VK_CONTROL] & 0x80;
    State state = altGr ? (shift ? SHIFT_ALTGR : ALTGR) : (shift ? SHIFT : PLAIN);
    WORD layout = LOWORD(reinterpret_cast<UINT_PTR>(hkl));
    for (const Typed& typed : TABLES) {
        if (typed.layout != layout || typed.key != key || typed.state != state)
            continue;
        out[0] = typed.character;
        out[1] = 0;
        if (typed.dead) {
            if (!keepsState)
                fakeKeyboardLog.pendingDeadKey = typed.character;
            return -1;
        }
        return 1;
    }
    // Ctrl+Alt on a layout without that character types nothing; Ctrl
    // alone gives control characters, which are no text.
    if (altGr)
        return 0;
    wchar_t character = commonCharacter(key, shift);
    if (control && key >= 'A' && key <= 'Z')
        character = static_cast<wchar_t>(key - 'A' + 1);
    if (!character)
        return 0;
    out[0] = character;
    out[1] = 0;
    return 1;
}

}  // namespace

void fakeKeyboardLayouts(std::initializer_list<WORD> list, bool asOldWindows)
{
    layouts.assign(list.begin(), list.end());
    oldWindows = asOldWindows;
    fakeKeyboardLog = {};
    win.GetKeyboardLayoutList = fakeLayoutList;
    win.ToUnicodeEx = fakeToUnicodeEx;
}
