// The resources of the shipped zodado.exe, read back from the file: both
// dialog templates control by control, one of each for every language, the
// words of every language as the program unpacks them, the icon group and
// the manifest.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/base.h"
#include "dialog_template.h"
#include "resource.h"
#include "support.h"
#include "version.h"

namespace {

using dialog_template::Control;
using dialog_template::Dialog;

std::optional<Dialog> parseDialog(const void* data) { return dialog_template::parse(data); }

// The ASCII names of fields and settings, for failure messages.
std::string ascii(const wchar_t* text) { return std::string(text, text + std::wcslen(text)); }

class ShippedResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::wstring exe = testDirectory() + L"\\..\\zodado.exe";
        module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module, nullptr) << "zodado.exe beside the tests";
    }
    void TearDown() override { FreeLibrary(module); }
    std::string resource(LPCWSTR type, int id, WORD language)
    {
        HRSRC found = FindResourceExW(module, type, MAKEINTRESOURCEW(id), language);
        if (!found)
            return {};
        HGLOBAL loaded = LoadResource(module, found);
        return std::string(static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found));
    }
    // The activation context made from the exe's manifest, as Windows makes
    // it when the program starts; INVALID_HANDLE_VALUE when it cannot be made.
    HANDLE manifestContext()
    {
        std::wstring exe = testDirectory() + L"\\..\\zodado.exe";
        ACTCTXW context{};
        context.cbSize = sizeof context;
        context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        context.lpSource = exe.c_str();
        context.lpResourceName = MAKEINTRESOURCEW(1);
        return CreateActCtxW(&context);
    }
    std::vector<WORD> languages(LPCWSTR type, int id)
    {
        std::vector<WORD> found;
        EnumResourceLanguagesW(
            module, type, MAKEINTRESOURCEW(id),
            [](HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR list) WINAPI -> BOOL {
                reinterpret_cast<std::vector<WORD>*>(list)->push_back(language);
                return TRUE;
            },
            reinterpret_cast<LONG_PTR>(&found));
        return found;
    }
    HMODULE module = nullptr;
};

const WORD NEUTRAL = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);

void expectControls(const Dialog& d, const std::vector<Control>& expected)
{
    ASSERT_EQ(d.controls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Control& got = d.controls[i];
        const Control& want = expected[i];
        SCOPED_TRACE(testing::Message() << "control " << i + 1);
        EXPECT_EQ(got.id, want.id);
        // Window class names compare without regard to case; windres writes
        // a named class in upper case.
        EXPECT_EQ(CompareStringOrdinal(got.windowClass.c_str(), -1, want.windowClass.c_str(), -1, TRUE), CSTR_EQUAL)
            << std::string(got.windowClass.begin(), got.windowClass.end());
        EXPECT_EQ(got.text, want.text);
        EXPECT_EQ(got.style, want.style) << std::hex << got.style;
        EXPECT_EQ(got.exStyle, 0u);
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.cx, want.cx);
        EXPECT_EQ(got.cy, want.cy);
    }
}


// Every string of a language as loadText hands it out, by number; the
// numbers without a string left out.
std::map<int, std::wstring> wordsOf(const std::wstring& tag)
{
    std::map<int, std::wstring> words;
    if (!speakLanguage(tag.c_str()))
        return words;
    for (int id = IDS_TIP; id <= 0xFFFF; ++id)
        if (const wchar_t* text = loadText(id); *text)
            words[id] = text;
    return words;
}

}  // namespace

TEST_F(ShippedResources, SettingsDialogTemplate)
{
    std::string data = resource(RT_DIALOG, IDD_SETTINGS, NEUTRAL);
    ASSERT_FALSE(data.empty()) << "a language-neutral template 108";
    auto d = parseDialog(data.data());
    ASSERT_TRUE(d) << "a classic template";
    EXPECT_EQ(d->style, 0x90C808CCu) << std::hex << d->style;
    EXPECT_EQ(d->exStyle, 0u);
    EXPECT_EQ(d->x, 0);
    EXPECT_EQ(d->y, 0);
    EXPECT_EQ(d->cx, 166);
    EXPECT_EQ(d->cy, 178);
    EXPECT_EQ(d->menu, L"");
    EXPECT_EQ(d->windowClass, L"");
    EXPECT_EQ(d->caption, L"Zodado settings");
    EXPECT_EQ(d->pointSize, 8);
    EXPECT_EQ(d->font, L"Ms Shell Dlg");
    const std::wstring button = L"#128", stat = L"#130", hotkey = L"msctls_hotkey32";
    expectControls(*d, {
        {0x50010003, 0, 12, 12, 115, 8, 1005, button, L"Use &hidden files visibility hotkey"},
        {0x50020000, 0, 36, 26, 24, 8, 1009, stat, L"Ho&tkey"},
        {0x50010000, 0, 68, 24, 80, 14, 1008, hotkey, L""},
        {0x50010003, 0, 12, 52, 113, 8, 1006, button, L"Use &extensions visibility hotkey"},
        {0x50020000, 0, 36, 66, 24, 8, 1010, stat, L"Hot&key"},
        {0x50010000, 0, 68, 64, 80, 14, 1007, hotkey, L""},
        {0x50010003, 0, 12, 92, 134, 8, 1012, button, L"Display a &balloon when a hotkey is hit"},
        {0x50012403, 0, 12, 112, 136, 16, 1014, button,
         L"Toggle &system file visibility together \nwith hidden file visibility"},
        {0x50010003, 0, 12, 136, 109, 8, 1001, button, L"Start &Zodado at system startup"},
        {0x50010001, 0, 52, 156, 50, 14, IDOK, button, L"&OK"},
        {0x50010000, 0, 108, 156, 50, 14, IDCANCEL, button, L"&Cancel"},
    });
}

TEST_F(ShippedResources, AboutDialogTemplate)
{
    std::string data = resource(RT_DIALOG, IDD_ABOUT, NEUTRAL);
    ASSERT_FALSE(data.empty()) << "a language-neutral template 103";
    auto d = parseDialog(data.data());
    ASSERT_TRUE(d) << "a classic template";
    EXPECT_EQ(d->style, 0x90C008CCu) << std::hex << d->style;
    EXPECT_EQ(d->style & WS_SYSMENU, 0u) << "no close box";
    EXPECT_EQ(d->exStyle, 0x108u);
    EXPECT_EQ(d->cx, 200);
    EXPECT_EQ(d->cy, 128);
    EXPECT_EQ(d->caption, L"About Zodado");
    EXPECT_EQ(d->pointSize, 8);
    EXPECT_EQ(d->font, L"Microsoft Sans Serif");
    ASSERT_EQ(d->controls.size(), 5u);
    const std::wstring button = L"#128", stat = L"#130";
    // The three text blocks are checked for their form; their wording is ours.
    std::vector<Control> expected = {
        {0x50010001, 0, 72, 104, 56, 16, IDOK, button, L"&OK"},
        {0x50000803, 0, 8, 8, 32, 30, 0xFFFF, stat, L"#101"},
        {0x50020000, 0, 48, 10, 122, 24, 0xFFFF, stat, d->controls[2].text},
        {0x50020000, 0, 12, 48, 176, 16, 0xFFFF, stat, d->controls[3].text},
        {0x50020000, 0, 12, 76, 176, 16, 0xFFFF, stat, d->controls[4].text},
    };
    expectControls(*d, expected);
    const std::wstring& name = d->controls[2].text;
    EXPECT_EQ(name.rfind(L"Zodado\nversion ", 0), 0u);
    EXPECT_EQ(std::count(name.begin(), name.end(), L'\n'), 2) << "three lines";
    EXPECT_NE(name.find(L"2026"), std::wstring::npos);
    const std::wstring& licence = d->controls[3].text;
    EXPECT_EQ(std::count(licence.begin(), licence.end(), L'\n'), 1) << "two lines";
    EXPECT_NE(licence.find(L"MIT"), std::wstring::npos);
    const std::wstring& contact = d->controls[4].text;
    const std::wstring start = L"You are welcome to send comments, feature request\nand bug reports to <";
    EXPECT_EQ(contact.rfind(start, 0), 0u);
    EXPECT_EQ(contact.back(), L'>');
    EXPECT_NE(contact.find(L'@', start.size()), std::wstring::npos);
    EXPECT_EQ(contact.find(L'\r'), std::wstring::npos) << "line feeds only";
}

// Every language packed into the exe unpacks, through the program's own
// loader, to the strings English has, no more and no fewer: a missing one
// would show nothing in the middle of German, an extra one is a string no
// code reads. Each keeps the English sentence's placeholders in their order
// (copyString fills them in), and line breaks are line feeds alone.
TEST_F(ShippedResources, EveryLanguageUnpacksToEveryStringOfEnglish)
{
    appInstance = module;
    std::vector<std::wstring> tags = packedLanguages(module);
    ASSERT_NE(std::find(tags.begin(), tags.end(), L"EN"), tags.end()) << "English, the last resort";
    ASSERT_GE(tags.size(), 20u);
    std::map<int, std::wstring> english = wordsOf(L"en");
    ASSERT_FALSE(english.empty());
    EXPECT_EQ(english.begin()->first, IDS_TIP);
    EXPECT_EQ(english.rbegin()->first, IDS_ABOUT_CONTACT);
    EXPECT_EQ(english.at(IDS_MENU_QUIT), L"&Quit");
    EXPECT_EQ(english.at(IDS_SETTINGS_SYSFILES_TOO), L"Toggle &system file visibility together \nwith hidden file visibility");
    auto placeholders = [](const std::wstring& t) {
        std::wstring found;
        for (size_t at = t.find(L'%'); at != std::wstring::npos; at = t.find(L'%', at + 1))
            found += t.substr(at, 2);
        return found;
    };
    for (const std::wstring& tag : tags) {
        SCOPED_TRACE(utf8(tag));
        std::map<int, std::wstring> words = wordsOf(tag);
        ASSERT_FALSE(words.empty()) << "the language unpacks";
        std::vector<int> ids, englishIds;
        for (auto& [id, text] : words) {
            ids.push_back(id);
            EXPECT_EQ(placeholders(text), placeholders(english[id])) << id << ": the English sentence's";
            EXPECT_EQ(text.find(L'\r'), std::wstring::npos) << id;
        }
        for (auto& entry : english)
            englishIds.push_back(entry.first);
        EXPECT_EQ(ids, englishIds);
        if (tag != L"EN") {
            EXPECT_NE(words.at(IDS_HIDDEN_VISIBLE), english.at(IDS_HIDDEN_VISIBLE)) << "the language's own words";
        }
        // The icon's longest tip fits szTip (128 units with its terminator):
        // the name, the longer hidden-files line, the longer extensions line,
        // a line break between them.
        auto longer = [&words](int a, int b) { return std::max(words[a].size(), words[b].size()); };
        size_t longest = words[IDS_TIP].size() + 1 +
                         std::max(longer(IDS_TIP_HIDDEN_SHOWN, IDS_TIP_HIDDEN_HIDDEN),
                                  longer(IDS_TIP_HIDDEN_SYSTEM_SHOWN, IDS_TIP_HIDDEN_SYSTEM_HIDDEN)) +
                         1 + longer(IDS_TIP_EXTENSIONS_SHOWN, IDS_TIP_EXTENSIONS_HIDDEN);
        EXPECT_LT(longest, 128u) << "the longest tip";
    }
    appInstance = nullptr;
}

// One template of each dialog, language neutral, for every language: the
// program gives the controls their words. Nothing else is a dialog.
TEST_F(ShippedResources, OneTemplateOfEachDialogForEveryLanguage)
{
    std::vector<int> dialogs;
    EnumResourceNamesW(
        module, RT_DIALOG,
        [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR list) WINAPI -> BOOL {
            reinterpret_cast<std::vector<int>*>(list)->push_back(static_cast<int>(reinterpret_cast<UINT_PTR>(name)));
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&dialogs));
    EXPECT_EQ(dialogs, (std::vector<int>{IDD_ABOUT, IDD_SETTINGS}));
    for (int dialog : {IDD_SETTINGS, IDD_ABOUT})
        EXPECT_EQ(languages(RT_DIALOG, dialog), std::vector<WORD>{NEUTRAL}) << dialog;
    int tables = 0;
    EnumResourceNamesW(
        module, RT_STRING,
        [](HMODULE, LPCWSTR, LPWSTR, LONG_PTR count) WINAPI -> BOOL {
            ++*reinterpret_cast<int*>(count);
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&tables));
    EXPECT_EQ(tables, 0) << "the words are the packed languages' alone";
}

TEST_F(ShippedResources, IconGroupHasATrueColourImageForEveryScaling)
{
    // The small icon at 100, 125, 150, 200 and 250 % scaling (16, 20, 24, 32,
    // 40) and the large one at 100, 150 and 200 % (32, 48, 64): an image
    // drawn for each, so that Windows never scales one down.
    std::string data = resource(RT_GROUP_ICON, IDI_APP, NEUTRAL);
    ASSERT_GE(data.size(), 6u);
    auto* words = reinterpret_cast<const WORD*>(data.data());
    // 48 first: the About box shows the first at its own size.
    const int sizes[] = {48, 64, 40, 32, 24, 20, 16};
    const size_t count = std::size(sizes);
    ASSERT_EQ(words[2], count) << "seven images";
#pragma pack(push, 2)
    struct Entry {
        BYTE width, height, colours, reserved;
        WORD planes, bitCount;
        DWORD bytes;
        WORD id;
    };
#pragma pack(pop)
    ASSERT_EQ(data.size(), 6 + count * sizeof(Entry));
    auto* entries = reinterpret_cast<const Entry*>(data.data() + 6);
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(testing::Message() << sizes[i] << " px");
        EXPECT_EQ(entries[i].width, sizes[i]);
        EXPECT_EQ(entries[i].height, sizes[i]);
        EXPECT_EQ(entries[i].bitCount, 32) << "colour with alpha";
        std::string image = resource(RT_ICON, entries[i].id, NEUTRAL);
        ASSERT_EQ(image.size(), entries[i].bytes);
        // Stored PNG-compressed (Windows reads that since Vista), and the
        // PNG is the size the entry says.
        ASSERT_GE(image.size(), 24u);
        EXPECT_EQ(image.compare(0, 8, "\x89PNG\r\n\x1a\n", 8), 0);
        auto bigEndian = [&](size_t at) {
            auto byte = [&](size_t n) { return static_cast<unsigned>(static_cast<unsigned char>(image[at + n])); };
            return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        };
        EXPECT_EQ(bigEndian(16), static_cast<unsigned>(sizes[i]));
        EXPECT_EQ(bigEndian(20), static_cast<unsigned>(sizes[i]));
        // The image each size asks for is its own, not the next larger one.
        EXPECT_EQ(LookupIconIdFromDirectoryEx(reinterpret_cast<BYTE*>(data.data()), TRUE, sizes[i], sizes[i],
                                              LR_DEFAULTCOLOR),
                  entries[i].id);
    }
    // The group serves the large size too, which the About box shows.
    HICON icon = LoadIconW(module, MAKEINTRESOURCEW(IDI_APP));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(iconImage(icon).width, GetSystemMetrics(SM_CXICON));
}

TEST_F(ShippedResources, ManifestAsksForNoElevationAndCommonControls6)
{
    std::string manifest = resource(RT_MANIFEST, 1, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    ASSERT_FALSE(manifest.empty()) << "manifest 1 in language 1033";
    for (const char* part : {"xmlns=\"urn:schemas-microsoft-com:asm.v1\"", "manifestVersion=\"1.0\"",
                             "xmlns=\"urn:schemas-microsoft-com:asm.v3\"", "level=\"asInvoker\"", "uiAccess=\"false\"",
                             "type=\"win32\"", "name=\"Microsoft.Windows.Common-Controls\"", "version=\"6.0.0.0\"",
                             "processorArchitecture=\"*\"", "publicKeyToken=\"6595b64144ccf1df\"", "language=\"*\""})
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
    EXPECT_EQ(languages(RT_MANIFEST, 1), std::vector<WORD>{0x409});
    EXPECT_EQ(languages(RT_GROUP_ICON, IDI_APP), std::vector<WORD>{NEUTRAL});
}

TEST_F(ShippedResources, ManifestDeclaresPerMonitorDpiAwarenessWithAnOlderFallback)
{
    // Read as Windows reads it when the program starts: through an
    // activation context made from the exe's manifest. (Wine runs every
    // program DPI aware, manifest or not, so running shows nothing.)
    HANDLE actctx = manifestContext();
    ASSERT_NE(actctx, INVALID_HANDLE_VALUE);
    struct Setting {
        const wchar_t* space;
        const wchar_t* name;
        const wchar_t* value;
    } settings[] = {
        {L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness", L"PerMonitorV2, PerMonitor"},
        {L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware", L"true/pm"},
    };
    for (const Setting& setting : settings) {
        wchar_t value[64] = L"";
        SIZE_T written = 0;
        EXPECT_TRUE(QueryActCtxSettingsW(0, actctx, setting.space, setting.name, value, 64, &written))
            << ascii(setting.name);
        EXPECT_EQ(std::wstring(value), setting.value) << ascii(setting.name);
    }
    ReleaseActCtx(actctx);

    // Both in the application's windowsSettings, beside the elements that were there.
    std::string manifest = resource(RT_MANIFEST, 1, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    size_t application = manifest.find("<application xmlns=\"urn:schemas-microsoft-com:asm.v3\">");
    size_t settingsStart = manifest.find("<windowsSettings>", application);
    size_t settingsEnd = manifest.find("</windowsSettings>", settingsStart);
    ASSERT_NE(application, std::string::npos);
    ASSERT_NE(settingsStart, std::string::npos);
    ASSERT_NE(settingsEnd, std::string::npos);
    for (const char* element :
         {"<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>",
          "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2, "
          "PerMonitor</dpiAwareness>"}) {
        size_t at = manifest.find(element);
        EXPECT_TRUE(at > settingsStart && at < settingsEnd) << element;
    }
    EXPECT_LT(manifest.find("</dependency>"), application);
    EXPECT_LT(manifest.find("</application>"), manifest.find("</assembly>"));
}

TEST_F(ShippedResources, ManifestNamesWindows7To11AsSupported)
{
    // Without these Windows runs the program in its Vista compatibility
    // mode. Read through the activation context first, as Windows reads them.
    HANDLE actctx = manifestContext();
    ASSERT_NE(actctx, INVALID_HANDLE_VALUE);
    SIZE_T needed = 0;
    QueryActCtxW(0, actctx, nullptr, CompatibilityInformationInActivationContext, nullptr, 0, &needed);
    ASSERT_GE(needed, sizeof(DWORD));
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(QueryActCtxW(0, actctx, nullptr, CompatibilityInformationInActivationContext, buffer.data(),
                             buffer.size(), &needed));
    ReleaseActCtx(actctx);
    // The layout of Windows 10 and of Wine 8, with MaxVersionTested;
    // mingw-w64 10's header still has the older one without it.
    struct Element {
        GUID id;
        DWORD type;
        ULONGLONG maxVersionTested;
    };
    struct Information {
        DWORD count;
        Element elements[1];
    };
    auto* information = reinterpret_cast<const Information*>(buffer.data());
    ASSERT_EQ(needed, offsetof(Information, elements) + information->count * sizeof(Element)) << "the layout";
    std::vector<std::string> systems;
    for (DWORD i = 0; i < information->count; ++i) {
        const Element& element = information->elements[i];
        if (element.type != ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS)
            continue;
        const GUID& id = element.id;
        char text[40];
        std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                      static_cast<unsigned long>(id.Data1), id.Data2, id.Data3, id.Data4[0], id.Data4[1],
                      id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
        systems.push_back(text);
    }
    const char* windows10 = "{8E0F7A12-BFB3-4FE8-B9A5-48FD50A15A9A}";  // and 11
    const char* windows81 = "{1F676C76-80E1-4239-95BB-83D0F6D0DA78}";
    const char* windows8 = "{4A2F28E3-53B9-4441-BA9C-D69D4A4A6E38}";
    const char* windows7 = "{35138B9A-5D96-4FBD-8E2D-A2440225F93A}";
    EXPECT_EQ(systems, (std::vector<std::string>{windows10, windows81, windows8, windows7}));

    // In the text: one compatibility section of its own, between the
    // dependency and the application's settings, each id in its application.
    std::string manifest = resource(RT_MANIFEST, 1, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    const std::string opening = "<compatibility xmlns=\"urn:schemas-microsoft-com:compatibility.v1\">";
    size_t start = manifest.find(opening);
    size_t end = manifest.find("</compatibility>");
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(manifest.find(opening, start + 1), std::string::npos) << "one section";
    EXPECT_LT(manifest.find("</dependency>"), start);
    EXPECT_LT(end, manifest.find("<application xmlns=\"urn:schemas-microsoft-com:asm.v3\">"));
    std::string section = manifest.substr(start, end - start);
    size_t application = section.find("<application>");
    ASSERT_NE(application, std::string::npos);
    for (const char* id : {"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
                           "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"}) {
        size_t at = section.find(std::string("<supportedOS Id=\"") + id + "\"/>");
        EXPECT_TRUE(at != std::string::npos && at > application && at < section.find("</application>")) << id;
    }
}

TEST_F(ShippedResources, VersionNamesTheProgramAndItsRelease)
{
    // What Explorer's properties and Task Manager's Startup list read.
    std::wstring exe = testDirectory() + L"\\..\\zodado.exe";
    DWORD size = GetFileVersionInfoSizeW(exe.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_EQ(length, sizeof *fixed);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // The project's version, as CMake wrote it for this build.
    const WORD project[] = {ZODADO_VERSION_NUMBERS};
    const std::string projectText = ZODADO_VERSION_TEXT;
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(project[1], project[0])) << projectText;
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(project[3], project[2])) << projectText;
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(project[1], project[0]));
    EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(project[3], project[2]));
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "a release: no debug, pre-release or patched flag";
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                               &length));
    ASSERT_EQ(length, 4u) << "one language";
    EXPECT_EQ(translation[0], 0x409) << "English (United States)";
    EXPECT_EQ(translation[1], 1200) << "Unicode";

    // The copyright is the About box's.
    std::string about = resource(RT_DIALOG, IDD_ABOUT, NEUTRAL);
    auto d = parseDialog(about.data());
    ASSERT_TRUE(d);
    const std::wstring& block = d->controls[2].text;
    std::wstring copyright = block.substr(block.rfind(L'\n') + 1);
    EXPECT_EQ(copyright, L"\u00A9 2026 The Zodado developers");
    // The About box names the release the version resource carries: both come
    // from the project's version, and a change of it must reach both.
    std::wstring release =
        std::to_wstring(HIWORD(fixed->dwProductVersionMS)) + L"." + std::to_wstring(LOWORD(fixed->dwProductVersionMS));
    size_t line = block.find(L'\n') + 1;
    EXPECT_EQ(block.substr(line, block.find(L'\n', line) - line), L"version " + release);

    struct Field {
        const wchar_t* name;
        std::wstring value;
    } fields[] = {
        {L"ProductName", L"Zodado"},       {L"FileDescription", L"Zodado"},
        {L"OriginalFilename", L"zodado.exe"}, {L"InternalName", L"zodado"},
        {L"FileVersion", std::wstring(projectText.begin(), projectText.end())},
        {L"ProductVersion", std::wstring(projectText.begin(), projectText.end())},
        {L"LegalCopyright", copyright},    {L"CompanyName", L"The Zodado developers"},
    };
    for (const Field& field : fields) {
        wchar_t* value = nullptr;
        std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + field.name;
        ASSERT_TRUE(VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &length))
            << ascii(field.name);
        EXPECT_EQ(std::wstring(value), field.value) << ascii(field.name);
    }
}

TEST(ShippedExe, MakesNoCommonControlsInitialisationCall)
{
    // The hotkey class comes from the manifest's dependency alone.
    std::wstring exe = testDirectory() + L"\\..\\zodado.exe";
    HANDLE file = CreateFileW(exe.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD got = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(file);
    EXPECT_EQ(bytes.find("InitCommonControls"), std::string::npos);
    EXPECT_EQ(bytes.find("COMCTL32"), std::string::npos);
    EXPECT_EQ(bytes.find("comctl32.dll"), std::string::npos);
    EXPECT_NE(bytes.find("Shell_NotifyIconW"), std::string::npos) << "the import table is readable";
}
