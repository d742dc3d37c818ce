// The six preferences in the real registry: defaults, partial and odd stored
// data, the store, and its fatal failures.
#include "prefs/settings.h"
#include "support.h"

namespace {

using SettingsStore = ZodadoTest;
using SettingsStoreDeathTest = ZodadoTest;

const wchar_t* const NAMES[] = {L"balloonsEnabled", L"hiddenHotkeyEnabled", L"extensionsHotkeyEnabled",
                                L"hiddenHotkey",    L"extensionsHotkey",    L"sysfilesToo"};

void expectSettings(const SettingsRecord& expected)
{
    EXPECT_EQ(Settings.balloonsEnabled, expected.balloonsEnabled);
    EXPECT_EQ(Settings.hiddenHotkeyEnabled, expected.hiddenHotkeyEnabled);
    EXPECT_EQ(Settings.extensionsHotkeyEnabled, expected.extensionsHotkeyEnabled);
    EXPECT_EQ(Settings.hiddenHotkey, expected.hiddenHotkey);
    EXPECT_EQ(Settings.extensionsHotkey, expected.extensionsHotkey);
    EXPECT_EQ(Settings.sysfilesToo, expected.sysfilesToo);
}

}  // namespace

TEST_F(SettingsStore, FirstRunHasTheDefaultsAndCreatesNoKey)
{
    Settings = {7, 7, 7, 7, 7, 7};
    loadSettings();
    expectSettings({1, 1, 1, 0x648, 0x645, 0});
    EXPECT_FALSE(reg::keyExists(ZODADO_KEY));
}

TEST_F(SettingsStore, StoredValuesOverlayTheDefaultsAsTheyAre)
{
    reg::writeDword(ZODADO_KEY, L"hiddenHotkey", 0);      // 0 with its flag 1 stays as it is
    reg::writeDword(ZODADO_KEY, L"sysfilesToo", 5);       // not normalised
    reg::writeDword(ZODADO_KEY, L"balloonsEnabled", 0);
    loadSettings();
    expectSettings({0, 1, 1, 0, 0x645, 5});
}

TEST_F(SettingsStore, OnlyFourBytesOfAnyTypeReplaceADefault)
{
    reg::write(ZODADO_KEY, L"balloonsEnabled", rawValue(REG_BINARY, {0, 0, 0, 0}));   // four bytes: taken
    reg::write(ZODADO_KEY, L"hiddenHotkeyEnabled", stringValue(L"0"));               // four bytes: 0x30
    reg::write(ZODADO_KEY, L"extensionsHotkeyEnabled", rawValue(REG_BINARY, {0}));   // short: default
    reg::write(ZODADO_KEY, L"hiddenHotkey", rawValue(REG_QWORD, {1, 2, 0, 0, 0, 0, 0, 0}));  // long: default
    reg::write(ZODADO_KEY, L"extensionsHotkey", rawValue(REG_NONE, {}));             // empty: default
    reg::write(ZODADO_KEY, L"sysfilesToo", stringValue(L"1234567"));                 // long: default
    loadSettings();
    expectSettings({0, 0x30, 1, 0x648, 0x645, 0});
}

TEST_F(SettingsStore, SaveWritesAllSixAsDwordsAndLoadReadsThemBack)
{
    Settings = {0, 1, 0, 0x0841, 0x0370, 1};
    saveSettings();
    const DWORD expected[] = {0, 1, 0, 0x0841, 0x0370, 1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(reg::read(ZODADO_KEY, NAMES[i]), dwordValue(expected[i])) << i;
    Settings = DEFAULT_SETTINGS;
    loadSettings();
    expectSettings({0, 1, 0, 0x0841, 0x0370, 1});
    EXPECT_TRUE(shownBoxes.empty());
}

TEST_F(SettingsStoreDeathTest, DeniedKeyCreationIsFatal)
{
    reg::createKey(ZODADO_KEY);
    reg::setSecurity(ZODADO_KEY, DENY_WRITES);
    EXPECT_EXIT(saveSettings(), ::testing::ExitedWithCode(1),
                boxPattern(L"Great Scott!", MB_ICONERROR, L"Couldn't create registry key for Zodado settings."));
}

// The first failing write ends the process; the values before it stay.
TEST_F(SettingsStoreDeathTest, FailedWriteOfEachValueNamesItAndKeepsTheEarlierOnes)
{
    static int failAt;
    for (failAt = 0; failAt < 6; ++failAt) {
        reg::removeKey(ZODADO_KEY);
        win.RegSetValueExW = [](HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data,
                                DWORD size) WINAPI -> LSTATUS {
            if (std::wstring(name) == NAMES[failAt])
                return ERROR_ACCESS_DENIED;
            return ::RegSetValueExW(key, name, reserved, type, data, size);
        };
        std::wstring sentence = std::wstring(L"Couldn't store the ") + NAMES[failAt] + L" setting in registry.";
        EXPECT_EXIT(saveSettings(), ::testing::ExitedWithCode(1),
                    boxPattern(L"Great Scott!", MB_ICONERROR, sentence.c_str()));
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(reg::read(ZODADO_KEY, NAMES[i]).has_value(), i < failAt) << failAt << " " << i;
    }
}

TEST_F(SettingsStoreDeathTest, FailedCloseIsFatalAfterLoadingAndAfterSaving)
{
    reg::writeDword(ZODADO_KEY, L"sysfilesToo", 1);
    win.RegCloseKey = closeThenFail;
    const std::string box =
        boxPattern(L"Great Scott!", MB_ICONERROR, L"Error closing registry key. Now this is really weird.");
    EXPECT_EXIT(loadSettings(), ::testing::ExitedWithCode(1), box);
    EXPECT_EXIT(saveSettings(), ::testing::ExitedWithCode(1), box);
}
