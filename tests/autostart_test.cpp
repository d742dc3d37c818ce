// The autostart entry in the real Run key, the growing path buffer, a Run
// key that refuses the entry, and the fatal failures.
#include "prefs/autostart.h"
#include "spy.h"

namespace {

using Autostart = ZodadoTest;
using AutostartDeathTest = ZodadoTest;

std::wstring quotedTestExe()
{
    return L"\"" + testDirectory() + L"\\zodado_tests.exe\"";
}

}  // namespace

TEST_F(Autostart, PresentWhenTheValueHasAnyData)
{
    struct Case {
        std::optional<RegValue> stored;
        bool present;
        const char* what;
    } cases[] = {
        {std::nullopt, false, "no value"},
        {stringValue(L"\"C:\\elsewhere\\zodado.exe\""), true, "another path"},
        {stringValue(L""), true, "only the terminator"},
        {dwordValue(0), true, "another type"},
        {rawValue(REG_SZ, {}), false, "zero-length data"},
        {rawValue(REG_BINARY, {}), false, "zero-length binary"},
    };
    for (const Case& c : cases) {
        reg::remove(RUN, AUTOSTART_VALUE);
        if (c.stored)
            reg::write(RUN, AUTOSTART_VALUE, *c.stored);
        EXPECT_EQ(isAutostartEnabled(), c.present) << c.what;
    }
    reg::removeKey(RUN);
    EXPECT_FALSE(isAutostartEnabled()) << "no Run key";
    EXPECT_TRUE(shownBoxes.empty());
}

TEST_F(Autostart, WritesTheQuotedPathAndRemovesTheEntry)
{
    reg::write(RUN, AUTOSTART_VALUE, dwordValue(5));
    EXPECT_TRUE(setAutostart(true));
    EXPECT_EQ(reg::read(RUN, AUTOSTART_VALUE), stringValue(quotedTestExe()));
    EXPECT_TRUE(setAutostart(false));
    EXPECT_EQ(reg::read(RUN, AUTOSTART_VALUE), std::nullopt);
    EXPECT_TRUE(setAutostart(false));  // removing a missing entry is no error
    EXPECT_TRUE(shownBoxes.empty());
    reg::write(RUN, L"Other", stringValue(L"kept"));
    setAutostart(true);
    setAutostart(false);
    EXPECT_EQ(reg::read(RUN, L"Other"), stringValue(L"kept")) << "only our value is touched";
}

TEST_F(Autostart, NoRunKeyIsMadeForANewEntryOnly)
{
    // A fresh or trimmed profile: no Run key at all.
    reg::removeKey(RUN);
    EXPECT_FALSE(isAutostartEnabled());
    EXPECT_TRUE(setAutostart(false));
    EXPECT_FALSE(reg::keyExists(RUN)) << "a removal makes no key";
    EXPECT_TRUE(setAutostart(true));
    EXPECT_EQ(reg::read(RUN, AUTOSTART_VALUE), stringValue(quotedTestExe()));
    EXPECT_TRUE(isAutostartEnabled());
    EXPECT_TRUE(shownBoxes.empty());
}

TEST_F(Autostart, RunKeyThatCannotBeMadeChangesNothingAndSaysSoToTheCaller)
{
    // Windows refuses it when the key above denies new subkeys; Wine does not
    // look at that key's security, so the refusal comes through the table.
    reg::removeKey(RUN);
    win.RegCreateKeyExW = [](HKEY, LPCWSTR, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY,
                             LPDWORD) WINAPI -> LSTATUS { return ERROR_ACCESS_DENIED; };
    EXPECT_FALSE(setAutostart(true)) << "the entry asked for is not there";
    EXPECT_TRUE(setAutostart(false)) << "nor is there one to remove";
    EXPECT_FALSE(reg::keyExists(RUN));
    EXPECT_FALSE(isAutostartEnabled()) << "what is stored is what the box shows";
    EXPECT_TRUE(shownBoxes.empty()) << "nothing is reported here";
}

// GetModuleFileNameW as Windows answers for a path of `fakeLength`
// characters: cut to the buffer and the buffer's size returned when it does
// not fit.
static size_t fakeLength;
static std::vector<DWORD> capacities;

static DWORD WINAPI fakeModuleFileName(HMODULE, LPWSTR buffer, DWORD capacity)
{
    capacities.push_back(capacity);
    std::wstring path = L"C:\\" + std::wstring(fakeLength - 9, L'\x00e9') + L"\\z.exe";  // é, blanks below
    path[5] = L' ';
    size_t copied = path.size() < capacity ? path.size() : capacity - 1;
    path.copy(buffer, copied);
    buffer[copied] = L'\0';
    return path.size() < capacity ? static_cast<DWORD>(path.size()) : capacity;
}

TEST_F(Autostart, PathBufferGrowsIn128CharacterSteps)
{
    win.GetModuleFileNameW = fakeModuleFileName;
    struct Case {
        size_t length;
        std::vector<DWORD> capacities;
    } cases[] = {
        {127, {128}},
        {128, {128, 256}},
        {255, {128, 256}},
        {256, {128, 256, 384}},
        {258, {128, 256, 384}},
        // Longer than Windows runs: read whole all the same, and not stored.
        {259, {128, 256, 384}},
        {1000, {128, 256, 384, 512, 640, 768, 896, 1024}},
    };
    for (const Case& c : cases) {
        fakeLength = c.length;
        capacities.clear();
        reg::write(RUN, AUTOSTART_VALUE, stringValue(L"\"C:\\old\\zodado.exe\""));
        EXPECT_EQ(setAutostart(true), c.length <= 258) << c.length;
        EXPECT_EQ(capacities, c.capacities) << c.length;
        capacities.clear();
        std::wstring expected(fakeLength + 2, L'?');
        DWORD length = fakeModuleFileName(nullptr, expected.data() + 1, static_cast<DWORD>(fakeLength + 1));
        ASSERT_EQ(length, fakeLength);
        expected.front() = expected.back() = L'"';
        EXPECT_EQ(reg::read(RUN, AUTOSTART_VALUE),
                  stringValue(c.length <= 258 ? expected : L"\"C:\\old\\zodado.exe\""))
            << c.length;
    }
}

// Windows runs a Run entry of at most 260 characters: the quoted path of a
// longer one is never stored. setAutostart says so to the caller (Settings
// warns, the start-up refresh says nothing), and an entry already there,
// whatever it is, stays as it was; with none, none is made.
TEST_F(Autostart, AQuotedPathLongerThan260IsNotStored)
{
    win.GetModuleFileNameW = fakeModuleFileName;
    for (const std::optional<RegValue>& before : {std::optional(stringValue(L"\"C:\\old\\zodado.exe\"")),
                                                  std::optional<RegValue>()}) {
        for (size_t length : {257u, 258u, 259u, 260u, 261u, 4000u}) {
            SCOPED_TRACE(testing::Message() << length << (before ? " over an entry" : " without one"));
            reg::put(RUN, AUTOSTART_VALUE, before);
            fakeLength = length;
            bool fits = length + 2 <= 260;
            EXPECT_EQ(setAutostart(true), fits);
            std::optional<RegValue> after = reg::read(RUN, AUTOSTART_VALUE);
            if (fits) {
                ASSERT_TRUE(after.has_value());
                EXPECT_EQ(after->data.size(), (length + 3) * sizeof(wchar_t)) << "quotes and terminator";
            } else {
                EXPECT_EQ(after, before);
            }
            EXPECT_EQ(isAutostartEnabled(), fits || before.has_value());
            EXPECT_TRUE(setAutostart(false)) << "a removal whatever the path";
            EXPECT_FALSE(reg::read(RUN, AUTOSTART_VALUE).has_value());
        }
    }
    EXPECT_TRUE(shownBoxes.empty());
}

// A Run key locked against writes (by a policy or a tool): the entry stays
// as it was, whatever it was, and the caller hears of the refusal; nothing
// ends and nothing is shown here.
TEST_F(Autostart, RefusedWriteLeavesTheEntryAndTellsTheCaller)
{
    for (const std::optional<RegValue>& before : {std::optional(stringValue(L"\"C:\\old\\zodado.exe\"")),
                                                  std::optional<RegValue>()}) {
        reg::setSecurity(RUN, ALLOW_ALL);
        reg::put(RUN, AUTOSTART_VALUE, before);
        reg::setSecurity(RUN, DENY_WRITES);
        EXPECT_FALSE(setAutostart(true)) << (before ? "an entry to rewrite" : "no entry");
        EXPECT_EQ(reg::read(RUN, AUTOSTART_VALUE), before);
        EXPECT_TRUE(setAutostart(false)) << "a refused removal is ignored as before";
        EXPECT_EQ(reg::read(RUN, AUTOSTART_VALUE), before);
        EXPECT_EQ(isAutostartEnabled(), before.has_value());
    }
    reg::setSecurity(RUN, ALLOW_ALL);
    EXPECT_TRUE(shownBoxes.empty());
}

TEST_F(Autostart, NoPathBufferWritesNothing)
{
    reg::write(RUN, AUTOSTART_VALUE, stringValue(L"kept"));
    win.HeapAlloc = [](HANDLE, DWORD, SIZE_T) WINAPI -> LPVOID { return nullptr; };
    EXPECT_FALSE(setAutostart(true));
    EXPECT_EQ(reg::read(RUN, AUTOSTART_VALUE), stringValue(L"kept"));
    EXPECT_TRUE(shownBoxes.empty());
}

TEST_F(AutostartDeathTest, FailedCloseIsFatal)
{
    win.RegCloseKey = closeThenFail;
    const std::string box =
        boxPattern(L"Great Scott!", MB_ICONERROR, L"Error closing registry key. Now this is really weird.");
    EXPECT_EXIT(isAutostartEnabled(), ::testing::ExitedWithCode(1), box);
    EXPECT_EXIT(setAutostart(false), ::testing::ExitedWithCode(1), box);
}

TEST_F(Autostart, AFailedQueryReadsAsAbsentWhateverItLeavesInTheSize)
{
    // Wine sets the size to 0 for a missing value; a query that fails without
    // touching the size must give the same answer.
    win.RegQueryValueExW = [](HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD) WINAPI -> LSTATUS {
        return ERROR_FILE_NOT_FOUND;
    };
    EXPECT_FALSE(isAutostartEnabled());
    EXPECT_TRUE(shownBoxes.empty());
}
