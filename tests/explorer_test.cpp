// Explorer's three view values in the real registry of the test prefix: how
// stored data of every kind reads, what each toggle stores, the order of the
// registry traffic, and the fatal failures.
#include <cstring>
#include <string>
#include <vector>

#include "base/base.h"
#include "explorer/explorer.h"
#include "support.h"

namespace {

// Forwards to the real registry and records what the program did, in order.
std::vector<std::wstring> traffic;

LSTATUS WINAPI spyOpen(HKEY root, LPCWSTR path, PHKEY key)
{
    traffic.push_back(L"open");
    return ::RegOpenKeyW(root, path, key);
}
LSTATUS WINAPI spyQuery(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size)
{
    traffic.push_back(std::wstring(L"query ") + name);
    return ::RegQueryValueExW(key, name, reserved, type, data, size);
}
LSTATUS WINAPI spySet(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size)
{
    DWORD number = 0;
    std::memcpy(&number, data, size < 4 ? size : 4);
    traffic.push_back(std::wstring(L"set ") + name + L" " + std::to_wstring(number));
    return ::RegSetValueExW(key, name, reserved, type, data, size);
}
LSTATUS WINAPI spyClose(HKEY key)
{
    traffic.push_back(L"close");
    return ::RegCloseKey(key);
}
HWND WINAPI spyFindWindowEx(HWND parent, HWND after, LPCWSTR className, LPCWSTR title)
{
    if (!parent && !after)
        traffic.push_back(L"refresh");
    return ::FindWindowExW(parent, after, className, title);
}

class ExplorerFlags : public ZodadoTest {
protected:
    void SetUp() override
    {
        ZodadoTest::SetUp();
        traffic.clear();
    }
    void spy()
    {
        win.RegOpenKeyW = spyOpen;
        win.RegQueryValueExW = spyQuery;
        win.RegSetValueExW = spySet;
        win.RegCloseKey = spyClose;
        win.FindWindowExW = spyFindWindowEx;
    }
    static void store(const wchar_t* name, const std::optional<RegValue>& value) { reg::put(ADVANCED, name, value); }
};

using ExplorerFlagsDeathTest = ExplorerFlags;

}  // namespace

TEST_F(ExplorerFlags, StoredDataOfEveryKindReads)
{
    struct Case {
        const ExplorerFlag& flag;
        std::optional<RegValue> stored;
        bool visible;
        const char* what;
    } cases[] = {
        {FLAG_HIDDEN, std::nullopt, false, "missing value"},
        {FLAG_HIDDEN, dwordValue(1), true, "1"},
        {FLAG_HIDDEN, dwordValue(2), false, "2"},
        {FLAG_HIDDEN, dwordValue(0), false, "0"},
        {FLAG_HIDDEN, dwordValue(0xFFFFFFFF), false, "all ones"},
        {FLAG_HIDDEN, stringValue(L"1"), false, "REG_SZ digit one, four bytes: 49"},
        {FLAG_HIDDEN, rawValue(REG_BINARY, {1, 0, 0, 0}), true, "binary 1, any type counts"},
        {FLAG_HIDDEN, rawValue(REG_BINARY, {1}), true, "one byte: the others are zero"},
        {FLAG_HIDDEN, rawValue(REG_BINARY, {1, 0, 0, 0, 0}), false, "five bytes are too many"},
        {FLAG_HIDDEN, rawValue(REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}), false, "a QWORD is too long"},
        {FLAG_HIDDEN, rawValue(REG_NONE, {}), false, "no data reads as 0"},
        // A yes/no value, as Explorer reads it: every number but 0 shows.
        {FLAG_SHOW_SUPER_HIDDEN, dwordValue(1), true, "1"},
        {FLAG_SHOW_SUPER_HIDDEN, dwordValue(0), false, "0"},
        {FLAG_SHOW_SUPER_HIDDEN, dwordValue(2), true, "2, which earlier versions stored to hide, shows"},
        {FLAG_SHOW_SUPER_HIDDEN, dwordValue(0xFFFFFFFF), true, "all ones"},
        {FLAG_SHOW_SUPER_HIDDEN, stringValue(L"1"), true, "REG_SZ digit one, four bytes: 49"},
        {FLAG_SHOW_SUPER_HIDDEN, rawValue(REG_BINARY, {0, 0, 0, 0, 1}), false, "five bytes are too many"},
        {FLAG_SHOW_SUPER_HIDDEN, rawValue(REG_NONE, {}), false, "no data reads as 0"},
        {FLAG_SHOW_SUPER_HIDDEN, std::nullopt, false, "missing value"},
        {FLAG_HIDE_FILE_EXT, dwordValue(0), true, "0 shows extensions"},
        {FLAG_HIDE_FILE_EXT, dwordValue(1), false, "1"},
        {FLAG_HIDE_FILE_EXT, dwordValue(2), false, "2"},
        {FLAG_HIDE_FILE_EXT, std::nullopt, false, "missing value"},
        {FLAG_HIDE_FILE_EXT, rawValue(REG_BINARY, {0, 0, 0, 0, 0, 0}), false, "six bytes"},
        {FLAG_HIDE_FILE_EXT, rawValue(REG_NONE, {}), true, "no data reads as 0, which shows them"},
        {FLAG_HIDE_FILE_EXT, rawValue(REG_BINARY, {0, 1}), false, "two bytes: 0x100"},
    };
    for (const Case& c : cases) {
        store(c.flag.valueName, c.stored);
        EXPECT_EQ(queryExplorerFlag(c.flag), c.visible) << c.what;
    }
    EXPECT_TRUE(shownBoxes.empty());
}

TEST_F(ExplorerFlags, TogglesStoreTheOppositeAsDword)
{
    struct Case {
        bool (*toggle)();
        std::optional<RegValue> hidden, superHidden, hideExt;
        std::optional<DWORD> hiddenAfter, superHiddenAfter, hideExtAfter;
        bool result;
        const char* what;
    } cases[] = {
        {toggleHidden, std::nullopt, std::nullopt, std::nullopt, 1, std::nullopt, std::nullopt, true,
         "no Hidden: shows"},
        {toggleHidden, dwordValue(0), dwordValue(0), dwordValue(1), 1, 0, 1, true, "Hidden 0 counts as hidden"},
        {toggleHidden, dwordValue(1), dwordValue(1), dwordValue(1), 2, 1, 1, false, "never touches the others"},
        {toggleHidden, stringValue(L"1"), std::nullopt, std::nullopt, 1, std::nullopt, std::nullopt, true,
         "REG_SZ one reads 49, replaced by DWORD 1"},
        {toggleHiddenAndSystem, dwordValue(1), dwordValue(1), std::nullopt, 2, 0, std::nullopt, false,
         "0 hides system files"},
        {toggleHiddenAndSystem, dwordValue(1), dwordValue(2), std::nullopt, 2, 0, std::nullopt, false,
         "a 2 of an earlier version becomes 0"},
        {toggleHiddenAndSystem, dwordValue(2), dwordValue(1), dwordValue(0), 1, 1, 0, true,
         "both shown, extensions untouched"},
        {toggleHiddenAndSystem, std::nullopt, dwordValue(1), std::nullopt, 1, 1, std::nullopt, true,
         "stored even when equal"},
        {toggleExtensions, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0, true,
         "no HideFileExt: shows"},
        {toggleExtensions, dwordValue(2), dwordValue(2), dwordValue(2), 2, 2, 0, true, "2 counts as hidden"},
        {toggleExtensions, std::nullopt, std::nullopt, dwordValue(0), std::nullopt, std::nullopt, 1, false,
         "0 shows, so 1 hides"},
    };
    for (const Case& c : cases) {
        store(L"Hidden", c.hidden);
        store(L"ShowSuperHidden", c.superHidden);
        store(L"HideFileExt", c.hideExt);
        EXPECT_EQ(c.toggle(), c.result) << c.what;
        EXPECT_EQ(reg::dword(ADVANCED, L"Hidden"), c.hiddenAfter) << c.what;
        EXPECT_EQ(reg::dword(ADVANCED, L"ShowSuperHidden"), c.superHiddenAfter) << c.what;
        EXPECT_EQ(reg::dword(ADVANCED, L"HideFileExt"), c.hideExtAfter) << c.what;
    }
}

TEST_F(ExplorerFlags, SetReturnsItsArgumentWithoutReadingBack)
{
    spy();
    EXPECT_TRUE(setExplorerFlag(FLAG_HIDE_FILE_EXT, true));
    EXPECT_FALSE(setExplorerFlag(FLAG_HIDE_FILE_EXT, false));
    EXPECT_FALSE(setExplorerFlag(FLAG_HIDE_FILE_EXT, false));  // no change, same answer
    std::vector<std::wstring> expected = {L"open", L"set HideFileExt 0", L"close", L"open", L"set HideFileExt 1",
                                          L"close", L"open", L"set HideFileExt 1", L"close"};
    EXPECT_EQ(traffic, expected);
    EXPECT_EQ(reg::read(ADVANCED, L"HideFileExt"), dwordValue(1));
}

TEST_F(ExplorerFlags, EachToggleOpensOnceACallAndRefreshesOnceAfterItsLastStore)
{
    reg::writeDword(ADVANCED, L"Hidden", 1);
    reg::writeDword(ADVANCED, L"ShowSuperHidden", 0);
    spy();
    toggleHiddenAndSystem();
    std::vector<std::wstring> expected = {L"open", L"query Hidden", L"close",
                                          L"open", L"set Hidden 2", L"close",
                                          L"open", L"set ShowSuperHidden 0", L"close",
                                          L"refresh"};
    EXPECT_EQ(traffic, expected);

    traffic.clear();
    toggleHidden();
    expected = {L"open", L"query Hidden", L"close", L"open", L"set Hidden 1", L"close", L"refresh"};
    EXPECT_EQ(traffic, expected);

    traffic.clear();
    toggleExtensions();
    expected = {L"open", L"query HideFileExt", L"close", L"open", L"set HideFileExt 0", L"close", L"refresh"};
    EXPECT_EQ(traffic, expected);
}

TEST_F(ExplorerFlags, SyncMakesSystemFilesFollowHiddenFiles)
{
    struct Case {
        std::optional<DWORD> hidden, superHidden;
        std::optional<DWORD> superHiddenAfter;
        bool stores;
    } cases[] = {
        {2, 0, 0, false},              // both read as hidden: nothing stored, no refresh
        {1, 0, 1, true},
        {1, std::nullopt, 1, true},
        {2, 1, 0, true},
        {std::nullopt, 1, 0, true},
        {1, 1, 1, false},
        {std::nullopt, std::nullopt, std::nullopt, false},
        // The 2 an earlier version stored to hide system files shows them:
        // brought into line where Hidden hides, left where it shows.
        {2, 2, 0, true},
        {std::nullopt, 2, 0, true},
        {1, 2, 2, false},
    };
    for (const Case& c : cases) {
        store(L"Hidden", c.hidden ? std::optional(dwordValue(*c.hidden)) : std::nullopt);
        store(L"ShowSuperHidden", c.superHidden ? std::optional(dwordValue(*c.superHidden)) : std::nullopt);
        traffic.clear();
        spy();
        syncSuperHidden();
        win = WinApi{};
        win.MessageBoxExW = recordBox;
        std::vector<std::wstring> expected = {L"open", L"query ShowSuperHidden", L"close",
                                              L"open", L"query Hidden", L"close"};
        if (c.stores) {
            expected.insert(expected.end(), {L"open",
                                             L"set ShowSuperHidden " + std::to_wstring(*c.superHiddenAfter),
                                             L"close", L"refresh"});
        }
        EXPECT_EQ(traffic, expected);
        EXPECT_EQ(reg::dword(ADVANCED, L"ShowSuperHidden"), c.superHiddenAfter);
    }
}

// A new, trimmed or mandatory profile has no Advanced key: Explorer then
// shows Windows' defaults, every setting hidden, and so do the queries; the
// first store makes the key, and a sync with nothing to change makes none.
TEST_F(ExplorerFlags, MissingAdvancedKeyReadsAsWindowsDefaultsAndTheFirstStoreMakesIt)
{
    struct Case {
        bool (*toggle)();
        std::optional<DWORD> hiddenAfter, superHiddenAfter, hideExtAfter;
        const char* what;
    } cases[] = {
        {toggleHidden, 1, std::nullopt, std::nullopt, "hidden files"},
        {toggleHiddenAndSystem, 1, 1, std::nullopt, "hidden and system files"},
        {toggleExtensions, std::nullopt, std::nullopt, 0, "extensions"},
    };
    for (const Case& c : cases) {
        reg::removeKey(ADVANCED);
        traffic.clear();
        spy();
        EXPECT_FALSE(isHiddenVisible()) << c.what;
        EXPECT_FALSE(queryExplorerFlag(FLAG_SHOW_SUPER_HIDDEN)) << c.what;
        EXPECT_FALSE(queryExplorerFlag(FLAG_HIDE_FILE_EXT)) << c.what;
        syncSuperHidden();
        EXPECT_EQ(traffic, std::vector<std::wstring>(5, L"open")) << c.what << ": nothing to read, nothing to close";
        EXPECT_FALSE(reg::keyExists(ADVANCED)) << c.what << ": reading makes no key";

        EXPECT_TRUE(c.toggle()) << c.what << ": the first toggle shows";
        EXPECT_EQ(reg::dword(ADVANCED, L"Hidden"), c.hiddenAfter) << c.what;
        EXPECT_EQ(reg::dword(ADVANCED, L"ShowSuperHidden"), c.superHiddenAfter) << c.what;
        EXPECT_EQ(reg::dword(ADVANCED, L"HideFileExt"), c.hideExtAfter) << c.what;
        EXPECT_FALSE(c.toggle()) << c.what << ": and the key made then takes the next";
    }
    EXPECT_TRUE(shownBoxes.empty());

    // Made as Explorer keeps it: for good, not for this session only.
    static std::vector<DWORD> options;
    options.clear();
    win.RegCreateKeyExW = [](HKEY root, LPCWSTR path, DWORD reserved, LPWSTR keyClass, DWORD option, REGSAM access,
                             LPSECURITY_ATTRIBUTES security, PHKEY key, LPDWORD disposition) WINAPI -> LSTATUS {
        options.push_back(option);
        return ::RegCreateKeyExW(root, path, reserved, keyClass, option, access, security, key, disposition);
    };
    reg::removeKey(ADVANCED);
    toggleExtensions();
    toggleExtensions();
    EXPECT_EQ(options, std::vector<DWORD>{REG_OPTION_NON_VOLATILE}) << "made once, then opened";
}

// A key that is there and cannot be read or written is no missing key: it is
// neither passed off as Windows' defaults and made anew, nor given up on
// quietly. RegOpenKeyW asks for whatever access the key grants, and its owner
// is always granted the right to read and change its security, so the user's
// own key opens even when its DACL denies everyone everything: the query
// finds no value, the store is refused.
TEST_F(ExplorerFlagsDeathTest, AdvancedKeyThatDeniesEverythingIsNoMissingKey)
{
    reg::writeDword(ADVANCED, L"Hidden", 1);
    reg::setSecurity(ADVANCED, DENY_ALL);
    EXPECT_FALSE(isHiddenVisible()) << "a value that cannot be read";
    EXPECT_TRUE(shownBoxes.empty());
    const std::string box = boxPattern(L"Great Scott!", MB_ICONERROR, L"Error writing registry key value.");
    EXPECT_EXIT(setExplorerFlag(FLAG_HIDE_FILE_EXT, true), ::testing::ExitedWithCode(1), box);
    EXPECT_EXIT(toggleHidden(), ::testing::ExitedWithCode(1), box);
    reg::setSecurity(ADVANCED, ALLOW_ALL);
    EXPECT_EQ(reg::dword(ADVANCED, L"Hidden"), 1u);
    EXPECT_FALSE(reg::read(ADVANCED, L"HideFileExt").has_value());
}

// A key of another owner that denies the user (locked away by a policy) is
// refused at opening with ERROR_ACCESS_DENIED: that is fatal, whatever the
// call, and no key is made in its place.
TEST_F(ExplorerFlagsDeathTest, AdvancedKeyThatCannotBeOpenedIsFatalForQueryAndStore)
{
    reg::writeDword(ADVANCED, L"Hidden", 1);
    {
        reg::LockedAway locked(ADVANCED);
        HKEY key;
        ASSERT_EQ(RegOpenKeyW(HKEY_CURRENT_USER, ADVANCED, &key), ERROR_ACCESS_DENIED) << "the lock is real";
    }
    const std::string box = boxPattern(L"Great Scott!", MB_ICONERROR, L"Error opening Explorer settings registry key.");
    EXPECT_EXIT(
        {
            reg::LockedAway locked(ADVANCED);
            isHiddenVisible();
        },
        ::testing::ExitedWithCode(1), box);
    EXPECT_EXIT(
        {
            reg::LockedAway locked(ADVANCED);
            setExplorerFlag(FLAG_HIDE_FILE_EXT, true);
        },
        ::testing::ExitedWithCode(1), box);
    EXPECT_EXIT(
        {
            reg::LockedAway locked(ADVANCED);
            syncSuperHidden();
        },
        ::testing::ExitedWithCode(1), box);
    EXPECT_EQ(reg::dword(ADVANCED, L"Hidden"), 1u);
    EXPECT_FALSE(reg::read(ADVANCED, L"HideFileExt").has_value());
}

// A missing key that cannot be made (a profile locked down above it):
// Windows refuses the creation, which Wine never does (it does not look at the
// security of the key above), so the refusal comes through the table.
TEST_F(ExplorerFlagsDeathTest, MissingAdvancedKeyThatCannotBeMadeIsFatalForAStore)
{
    reg::removeKey(ADVANCED);
    win.RegCreateKeyExW = [](HKEY, LPCWSTR, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY,
                             LPDWORD) WINAPI -> LSTATUS { return ERROR_ACCESS_DENIED; };
    EXPECT_EXIT(toggleExtensions(), ::testing::ExitedWithCode(1),
                boxPattern(L"Great Scott!", MB_ICONERROR, L"Error opening Explorer settings registry key."));
    EXPECT_FALSE(reg::keyExists(ADVANCED));
}

TEST_F(ExplorerFlagsDeathTest, DeniedWriteIsFatalAndLeavesTheValue)
{
    reg::writeDword(ADVANCED, L"Hidden", 2);
    reg::setSecurity(ADVANCED, DENY_WRITES);
    EXPECT_EXIT(toggleHidden(), ::testing::ExitedWithCode(1),
                boxPattern(L"Great Scott!", MB_ICONERROR, L"Error writing registry key value."));
    reg::setSecurity(ADVANCED, ALLOW_ALL);
    EXPECT_EQ(reg::dword(ADVANCED, L"Hidden"), 2u);
}

TEST_F(ExplorerFlagsDeathTest, FailedCloseIsFatal)
{
    win.RegCloseKey = closeThenFail;
    EXPECT_EXIT(queryExplorerFlag(FLAG_HIDE_FILE_EXT), ::testing::ExitedWithCode(1),
                boxPattern(L"Great Scott!", MB_ICONERROR, L"Error closing registry key. Now this is really weird."));
}

TEST_F(ExplorerFlagsDeathTest, FailedSystemFileStoreLeavesHiddenFlippedAndSkipsTheRefresh)
{
    reg::writeDword(ADVANCED, L"Hidden", 2);
    reg::writeDword(ADVANCED, L"ShowSuperHidden", 2);
    win.RegSetValueExW = [](HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data,
                            DWORD size) WINAPI -> LSTATUS {
        if (std::wstring(name) == L"ShowSuperHidden")
            return ERROR_ACCESS_DENIED;
        return ::RegSetValueExW(key, name, reserved, type, data, size);
    };
    // A refresh before the fatal store would end the child with code 7.
    win.FindWindowExW = [](HWND, HWND, LPCWSTR, LPCWSTR) WINAPI -> HWND { ExitProcess(7); };
    EXPECT_EXIT(toggleHiddenAndSystem(), ::testing::ExitedWithCode(1),
                boxPattern(L"Great Scott!", MB_ICONERROR, L"Error writing registry key value."));
    EXPECT_EQ(reg::dword(ADVANCED, L"Hidden"), 1u);
    EXPECT_EQ(reg::dword(ADVANCED, L"ShowSuperHidden"), 2u);
}
