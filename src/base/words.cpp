// The words the user reads: the language chosen from the user's own list of
// display languages, its strings unpacked once from the exe's resources.
//
// Each language is one RCDATA resource named by its tag (res/lang/<tag>.txt,
// packed by scripts/pack_languages.py): a cabinet file whose one member holds
// the language's strings in UTF-8, a slot for every number from IDS_TIP up,
// each ended by a NUL. cabinet.dll's FDI, which every Windows has, unpacks
// it; MultiByteToWideChar makes it the UTF-16 the program hands out.
#include "base/base.h"

#include <fdi.h>
#include <stdio.h>  // SEEK_SET, SEEK_CUR, SEEK_END

#include "base/winapi.h"
#include "resource.h"

namespace {

// The next tag of a list of tags, each ended by a NUL, the list by an empty one.
const wchar_t* nextInList(const wchar_t* at)
{
    while (*at)
        ++at;
    return at + 1;
}

bool sameTag(const wchar_t* a, const wchar_t* b)
{
    auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c; };
    for (; *a && lower(*a) == lower(*b); ++a, ++b) {}
    return lower(*a) == lower(*b);
}

// Where a tag's parent is not the tag cut at its last hyphen: the
// Traditional Chinese of Hong Kong and Macao is Taiwan's, Singapore's
// Simplified Chinese China's; Chinese in either script, or with no country,
// goes to the words for that script (Simplified when none is named); and
// every country's Portuguese but Brazil's writes Portugal's.
struct Alias {
    const wchar_t* tag;
    const wchar_t* language;
};
constexpr Alias ALIASES[] = {
    {L"zh-HK", L"zh-TW"},   {L"zh-MO", L"zh-TW"}, {L"zh-Hant", L"zh-TW"}, {L"zh-SG", L"zh-CN"},
    {L"zh-Hans", L"zh-CN"}, {L"zh", L"zh-CN"},    {L"pt", L"pt-PT"},
};

const wchar_t* aliasOf(const wchar_t* tag)
{
    for (const Alias& alias : ALIASES)
        if (sameTag(tag, alias.tag))
            return alias.language;
    return nullptr;
}

// The language of one preferred tag, tried with its parents: the tag, its
// alias, then the tag without its last part, and so on.
bool matchOne(const wchar_t* preferred, bool (*has)(const wchar_t* tag), wchar_t* tag, int size)
{
    int length = copyText(tag, size, 0, preferred);
    while (length > 0) {
        if (has(tag))
            return true;
        if (const wchar_t* alias = aliasOf(tag); alias && has(alias)) {
            copyText(tag, size, 0, alias);
            return true;
        }
        while (length > 0 && tag[length - 1] != L'-')
            --length;
        if (length > 0)
            --length;
        tag[length] = L'\0';
    }
    return false;
}

// The language's words in UTF-16, slot after slot, and how many units.
const wchar_t* words = nullptr;
int wordsLength = 0;
bool wordsChosen = false;

// The one unpacking FDI does at a time: the cabinet it reads (handle 1) and
// the member it writes (handle 2).
constexpr INT_PTR CABINET_FILE = 1, MEMBER_FILE = 2;
struct Unpacking {
    const BYTE* cabinet;
    UINT cabinetSize;
    UINT at;
    BYTE* member;
    UINT memberSize;
    UINT written;
} unpacking;

void copyBytes(BYTE* to, const BYTE* from, UINT count)
{
    for (UINT i = 0; i < count; ++i)
        to[i] = from[i];
}

FNALLOC(allocateForFdi)
{
    return win.HeapAlloc(win.GetProcessHeap(), 0, cb);
}

FNFREE(freeForFdi)
{
    win.HeapFree(win.GetProcessHeap(), 0, pv);
}

// FDI opens only the cabinet by name; the member is opened by the notice below.
FNOPEN(openCabinet)
{
    (void)pszFile, (void)oflag, (void)pmode;
    unpacking.at = 0;
    return CABINET_FILE;
}

FNREAD(readCabinet)
{
    if (hf != CABINET_FILE)
        return static_cast<UINT>(-1);
    UINT count = unpacking.at < unpacking.cabinetSize ? unpacking.cabinetSize - unpacking.at : 0;
    if (cb < count)
        count = cb;
    copyBytes(static_cast<BYTE*>(pv), unpacking.cabinet + unpacking.at, count);
    unpacking.at += count;
    return count;
}

FNWRITE(writeMember)
{
    if (hf != MEMBER_FILE || cb > unpacking.memberSize - unpacking.written)
        return static_cast<UINT>(-1);
    copyBytes(unpacking.member + unpacking.written, static_cast<const BYTE*>(pv), cb);
    unpacking.written += cb;
    return cb;
}

FNCLOSE(closeFile)
{
    (void)hf;
    return 0;
}

FNSEEK(seekCabinet)
{
    if (hf != CABINET_FILE)
        return -1;
    long base = seektype == SEEK_CUR   ? static_cast<long>(unpacking.at)
                : seektype == SEEK_END ? static_cast<long>(unpacking.cabinetSize)
                                       : 0;
    if (base + dist < 0 || base + dist > static_cast<long>(unpacking.cabinetSize))
        return -1;
    unpacking.at = static_cast<UINT>(base + dist);
    return static_cast<long>(unpacking.at);
}

FNFDINOTIFY(noticeFromFdi)
{
    if (fdint == fdintCOPY_FILE) {
        if (unpacking.member)
            return 0;  // one member only
        unpacking.memberSize = static_cast<UINT>(pfdin->cb);
        unpacking.member = static_cast<BYTE*>(win.HeapAlloc(win.GetProcessHeap(), 0, pfdin->cb ? pfdin->cb : 1));
        return unpacking.member ? MEMBER_FILE : -1;
    }
    return fdint == fdintCLOSE_FILE_INFO ? TRUE : 0;
}

// The FDI functions of System32's cabinet.dll, named by its full path so
// that no cabinet.dll beside zodado.exe is ever loaded.
struct Fdi {
    decltype(&FDICreate) create;
    decltype(&FDICopy) copy;
    decltype(&FDIDestroy) destroy;
};

bool fdiFunctions(Fdi& fdi)
{
    wchar_t path[MAX_PATH];
    UINT length = win.GetSystemDirectoryW(path, MAX_PATH);
    const wchar_t name[] = L"\\cabinet.dll";
    if (length == 0 || length + sizeof name / sizeof *name > MAX_PATH)
        return false;
    copyText(path, MAX_PATH, static_cast<int>(length), name);
    HMODULE cabinet = win.LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!cabinet)
        return false;
    auto function = [cabinet](const char* exported) {
        return reinterpret_cast<AnyFunction>(win.GetProcAddress(cabinet, exported));
    };
    fdi.create = reinterpret_cast<decltype(&FDICreate)>(function("FDICreate"));
    fdi.copy = reinterpret_cast<decltype(&FDICopy)>(function("FDICopy"));
    fdi.destroy = reinterpret_cast<decltype(&FDIDestroy)>(function("FDIDestroy"));
    return fdi.create && fdi.copy && fdi.destroy;
}

// Unpacks the cabinet into unpacking.member; false when it cannot.
bool unpack(const void* cabinet, UINT size)
{
    Fdi fdi;
    if (!fdiFunctions(fdi))
        return false;
    unpacking = {static_cast<const BYTE*>(cabinet), size, 0, nullptr, 0, 0};
    ERF error;
    HFDI context = fdi.create(allocateForFdi, freeForFdi, openCabinet, readCabinet, writeMember, closeFile, seekCabinet,
                              cpuUNKNOWN, &error);
    if (!context)
        return false;
    char name[] = "words", path[] = "";
    bool copied = fdi.copy(context, name, path, 0, noticeFromFdi, nullptr, nullptr);
    fdi.destroy(context);
    return copied && unpacking.member && unpacking.written == unpacking.memberSize;
}

// The language's words in UTF-16 from its resource; false when it has none
// or they cannot be read. The words live as long as the process.
bool unpackLanguage(const wchar_t* tag)
{
    HRSRC found = win.FindResourceW(appInstance, tag, RT_RCDATA);
    HGLOBAL loaded = found ? win.LoadResource(appInstance, found) : nullptr;
    const void* cabinet = loaded ? win.LockResource(loaded) : nullptr;
    if (!cabinet)
        return false;
    if (!unpack(cabinet, win.SizeofResource(appInstance, found))) {
        if (unpacking.member)
            win.HeapFree(win.GetProcessHeap(), 0, unpacking.member);
        unpacking.member = nullptr;
        return false;
    }
    const char* utf8 = reinterpret_cast<const char*>(unpacking.member);
    int size = static_cast<int>(unpacking.memberSize);
    int length = win.MultiByteToWideChar(CP_UTF8, 0, utf8, size, nullptr, 0);
    auto* text =
        length > 0 ? static_cast<wchar_t*>(win.HeapAlloc(win.GetProcessHeap(), 0, length * sizeof(wchar_t))) : nullptr;
    bool converted =
        text && win.MultiByteToWideChar(CP_UTF8, 0, utf8, size, text, length) == length && text[length - 1] == L'\0';
    win.HeapFree(win.GetProcessHeap(), 0, unpacking.member);
    unpacking.member = nullptr;
    if (!converted) {
        if (text)
            win.HeapFree(win.GetProcessHeap(), 0, text);
        return false;
    }
    words = text;
    wordsLength = length;
    return true;
}

bool hasLanguage(const wchar_t* tag)
{
    return win.FindResourceW(appInstance, tag, RT_RCDATA) != nullptr;
}

}  // namespace

bool matchLanguage(const wchar_t* preferred, bool (*has)(const wchar_t* tag), wchar_t* tag, int size)
{
    for (; *preferred; preferred = nextInList(preferred))
        if (matchOne(preferred, has, tag, size))
            return true;
    return matchOne(L"en", has, tag, size);
}

bool speakLanguage(const wchar_t* tag)
{
    wordsChosen = true;
    words = nullptr;
    wordsLength = 0;
    return unpackLanguage(tag);
}

void chooseLanguage()
{
    wordsChosen = true;
    // The thread's languages, then the process's, then the user's in the
    // order of Settings > Language, then the system's.
    ULONG count = 0, size = 0;
    const DWORD flags = MUI_LANGUAGE_NAME | MUI_MERGE_USER_FALLBACK;
    win.GetThreadPreferredUILanguages(flags, &count, nullptr, &size);
    // The user's display language first when the list lacks it: on Windows
    // it heads the user's list anyway, but Wine, which takes it from the
    // Unix locale, lists English for a locale with no language number of its
    // own (ru_UA) while naming it as the user's language.
    wchar_t userLanguage[LOCALE_NAME_MAX_LENGTH];
    int userLength = win.LCIDToLocaleName(MAKELCID(win.GetUserDefaultUILanguage(), SORT_DEFAULT), userLanguage,
                                          LOCALE_NAME_MAX_LENGTH, 0);
    ULONG room = size + userLength + 2;
    auto* list = static_cast<wchar_t*>(win.HeapAlloc(win.GetProcessHeap(), HEAP_ZERO_MEMORY, room * sizeof(wchar_t)));
    if (!list)
        return;
    wchar_t* preferred = list + userLength;
    ULONG listSize = size;
    if (!size || !win.GetThreadPreferredUILanguages(flags, &count, preferred, &listSize))
        preferred[0] = preferred[1] = L'\0';
    bool listed = false;
    for (const wchar_t* at = preferred; *at && !listed; at = nextInList(at))
        listed = sameTag(at, userLanguage);
    // The name with its terminator (counted in userLength) just before the list.
    if (userLength > 0 && !listed) {
        copyText(list, userLength, 0, userLanguage);
        preferred = list;
    }
    wchar_t tag[LOCALE_NAME_MAX_LENGTH];
    if (matchLanguage(preferred, hasLanguage, tag, LOCALE_NAME_MAX_LENGTH))
        unpackLanguage(tag);
    win.HeapFree(win.GetProcessHeap(), 0, list);
}

const wchar_t* loadText(UINT id)
{
    if (!wordsChosen)
        chooseLanguage();
    if (!words || id < IDS_TIP)
        return L"";
    const wchar_t* text = words;
    const wchar_t* end = words + wordsLength;
    for (UINT slot = id - IDS_TIP; slot > 0 && text < end; --slot) {
        while (*text)
            ++text;
        ++text;
    }
    return text < end ? text : L"";
}
