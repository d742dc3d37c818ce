// What every test of Zodado shares: registry fixtures in the test prefix's
// real HKCU, a recorder in place of the modal report boxes, a fixture that
// puts the program's state and the platform table back, and a few helpers for
// real windows and second processes.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/winapi.h"
#include "patience.h"

// A box the program tried to show. Nothing modal ever opens in a test.
struct ShownBox {
    HWND owner;
    std::wstring text;
    std::wstring title;
    UINT type;
};
extern std::vector<ShownBox> shownBoxes;
// Records the box, writes it to stderr (for death tests) and returns IDOK.
int WINAPI recordBox(HWND owner, LPCWSTR text, LPCWSTR title, UINT type, WORD language);

// RegCloseKey that closes the key and then reports a failure, which Wine
// never does for real.
LSTATUS WINAPI closeThenFail(HKEY key);

// A value as the registry holds it.
struct RegValue {
    DWORD type;
    std::vector<BYTE> data;
    bool operator==(const RegValue&) const = default;
};
RegValue dwordValue(DWORD number);
RegValue stringValue(const std::wstring& text);  // REG_SZ with its terminator
RegValue rawValue(DWORD type, std::vector<BYTE> data);

namespace reg {
std::optional<RegValue> read(const wchar_t* key, const wchar_t* name);
void write(const wchar_t* key, const wchar_t* name, const RegValue& value);
void writeDword(const wchar_t* key, const wchar_t* name, DWORD number);
void remove(const wchar_t* key, const wchar_t* name);
// Writes the value, or removes it where there is none.
void put(const wchar_t* key, const wchar_t* name, const std::optional<RegValue>& value);
void removeKey(const wchar_t* key);  // with its subkeys
void createKey(const wchar_t* key);
bool keyExists(const wchar_t* key);
// Replace the key's DACL: SDDL "D:(D;;0x2;;;WD)(A;;KA;;;WD)" denies value writes.
void setSecurity(const wchar_t* key, const wchar_t* sddl);
std::optional<DWORD> dword(const wchar_t* key, const wchar_t* name);

// For its life, the key given to SYSTEM with a DACL that denies everyone
// everything, as a policy locks a key away from the user: RegOpenKeyW is then
// refused with ERROR_ACCESS_DENIED, where the user's own key would still open
// (its owner keeps the right to read and change its security). Nobody can
// open the key to hand it back; this object can, through the handle it
// opened before the lock (rights are checked when a key is opened). A fatal
// error meanwhile (ExitProcess through the table) hands it back first, so
// that a death test's child leaves no locked key behind: make it inside the
// death test's statement.
class LockedAway {
public:
    explicit LockedAway(const wchar_t* key);
    ~LockedAway();
    LockedAway(const LockedAway&) = delete;
    LockedAway& operator=(const LockedAway&) = delete;

private:
    void handBack();
    HKEY handle = nullptr;
    std::vector<BYTE> before;
    decltype(WinApi::ExitProcess) exitProcess = nullptr;
    static LockedAway* current;
};
}  // namespace reg

inline constexpr wchar_t DENY_WRITES[] = L"D:(D;;0x2;;;WD)(A;;KA;;;WD)";
inline constexpr wchar_t ALLOW_ALL[] = L"D:(A;;KA;;;WD)";
// Denies everything, opening included; the owner may still put the DACL back.
inline constexpr wchar_t DENY_ALL[] = L"D:(D;;KA;;;WD)";

// Regex for a recorded box in a death test's stderr.
std::string boxPattern(const wchar_t* title, UINT type, const wchar_t* text);

// Resets the program's state and the registry to a first run with the Advanced
// key present and empty, and puts the platform table back after each test,
// with the taskbar window and the tray menu the program made gone.
class ZodadoTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Registers a window class of this test process: the procedure and the name,
// nothing else. Returns the atom, 0 when refused (a name already taken).
ATOM registerTestClass(const wchar_t* name, WNDPROC procedure);

// Gives back both of Zodado's hotkeys, where messageWindow holds them.
void releaseHotkeys();

// Pumps this thread's messages until nothing is left and `ms` has passed.
void pumpMessages(DWORD ms = 50);

// A window of our own that counts the WM_COMMAND messages it receives.
struct CountingWindow {
    HWND hwnd = nullptr;
    int commands = 0;
    WPARAM lastCommand = 0;
};

// The pixel size and colour depth of an icon's colour image, and its pixels
// as 32-bit colours with alpha, top row first.
struct IconImage {
    LONG width, height;
    WORD bitsPerPixel;
    std::vector<DWORD> pixels;
};
IconImage iconImage(HICON icon);

// A second process started from the directory of the test exe.
struct Child {
    HANDLE process = nullptr;
    HANDLE stdoutRead = nullptr;
    HANDLE stdinWrite = nullptr;
    DWORD pid = 0;
    Child() = default;
    Child(Child&& other) noexcept { *this = std::move(other); }
    Child& operator=(Child&& other) noexcept
    {
        std::swap(process, other.process);
        std::swap(stdoutRead, other.stdoutRead);
        std::swap(stdinWrite, other.stdinWrite);
        std::swap(pid, other.pid);
        return *this;
    }
    // The waits end at their event.
    std::string readLine(DWORD timeoutMs = PATIENCE_MS);  // one line of its stdout
    DWORD wait(DWORD timeoutMs = PATIENCE_MS);            // exit code, or STILL_ACTIVE
    void writeLine(const std::string& line);              // one line to its stdin
    void kill();
    ~Child();
};
Child startChild(const std::wstring& exeName, const std::wstring& arguments);
std::wstring testDirectory();

// A message parameter with its top bit set besides `low`: a whole-word
// comparison must not take it for `low`.
constexpr WPARAM withTopBit(WPARAM low)
{
    return low | (WPARAM(1) << (sizeof(WPARAM) * 8 - 1));
}

// A notification area as a shell keeps one, for Zodado's one icon. It holds
// the icon or not: an add of an icon it holds fails, and a modify succeeds
// only for an icon it holds. The callback version is taken only for the icon
// it holds, named by its window and id, as Microsoft documents NIM_SETVERSION
// (after NIM_ADD), and not at all while `refusesVersion`. `adds` answers the
// next adds, a letter each: 'r' refused without the icon (no taskbar yet), 't'
// refused although it takes the icon (its message to a busy taskbar timed
// out), 'a' or past the end taken. After 20 adds it gives in and the test
// fails, so a program that never asks whether it holds the icon cannot hang.
struct NotificationArea {
    bool holds = false;
    std::string adds;
    bool refusesVersion = false;
    HWND owner = nullptr;  // the window of the icon held
    UINT version = 0;      // the version in force for it
    size_t addCount = 0;
    std::vector<DWORD> messages;
    std::vector<NOTIFYICONDATAW> records;
};
extern NotificationArea notificationArea;
// A new, empty notification area in place of the shell's, in the table.
void fakeNotificationArea();
// The add of the icon of hwnd with that image, as Zodado must make it: every
// field not named zero.
NOTIFYICONDATAW expectedAdd(HWND hwnd, HICON image);

// The taskbar's scaling as Windows 10 reports it: GetDpiForWindow, looked up
// through the table's GetProcAddress, answers `dpi` for the taskbar's window
// (class "Shell_TrayWnd", made here when the desktop has none) and 96 for any
// other. A dpi of 0 is a Windows that lacks the call (7 and 8).
void fakeTaskbarDpi(UINT dpi);
extern HWND fakeTaskbar;  // the window made for it, or null

// The icon's tip on a first run (hidden files and extensions not shown), as
// the record holds it and as the journal writes it.
inline constexpr wchar_t FIRST_RUN_TIP[] = L"Zodado\nHidden files: hidden\nFile name extensions: hidden";
inline constexpr char FIRST_RUN_TIP_JOURNAL[] = "Zodado\nHidden files: hidden\nFile name extensions: hidden";

// The Advanced key and the Run key, as the program names them.
extern const wchar_t* const ADVANCED;
extern const wchar_t* const RUN;
extern const wchar_t* const ZODADO_KEY;

// Failure messages as a person reads them: the text in UTF-8, a language by
// its name and tag ("German (de)"), a dialog by its name ("the Settings
// dialog").
std::string utf8(const std::wstring& text);
// The languages packed into an exe: one RCDATA resource each, named by its
// tag (upper case, as the resource compiler writes names).
std::vector<std::wstring> packedLanguages(HMODULE module);
std::string languageName(WORD language);
std::string dialogName(int templateId);
// The access keys of labels: the letter after each single "&", upper-cased
// as Windows matches them (Cyrillic too); "&&" is an ampersand.
std::vector<wchar_t> accessKeys(const std::vector<std::wstring>& labels);
// Each access key two or more of the labels share, with those labels, as
// "Alt+S in “&Settings” and “&Show”"; empty when every key is a label's own.
std::string sharedAccessKeys(const std::vector<std::wstring>& labels);
