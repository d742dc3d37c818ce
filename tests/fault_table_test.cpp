// Stored data of every type and size, in each of the six preferences and the
// three Explorer values: what loading, start-up and every toggle make of it,
// and that nothing but the values they write is changed.
#include <cstring>

#include "app/app.h"
#include "base/base.h"
#include "explorer/explorer.h"
#include "prefs/settings.h"
#include "spy.h"

namespace {

struct StoredForm {
    const char* what;
    std::optional<RegValue> value;
};

std::vector<BYTE> bytes(std::initializer_list<int> list)
{
    std::vector<BYTE> out;
    for (int b : list)
        out.push_back(static_cast<BYTE>(b));
    return out;
}

// Every form the table tries.
std::vector<StoredForm> storedForms()
{
    std::vector<StoredForm> forms = {
        {"absent", std::nullopt},
        {"DWORD 0", dwordValue(0)},
        {"DWORD 1", dwordValue(1)},
        {"DWORD 2", dwordValue(2)},
        {"DWORD all ones", dwordValue(0xFFFFFFFF)},
        {"SZ of 2 bytes", rawValue(REG_SZ, bytes({0, 0}))},
        {"SZ of 4 bytes", stringValue(L"1")},
        {"SZ of 6 bytes", stringValue(L"12")},
        {"QWORD 1", rawValue(REG_QWORD, bytes({1, 0, 0, 0, 0, 0, 0, 0}))},
        {"MULTI_SZ", rawValue(REG_MULTI_SZ, bytes({'1', 0, 0, 0, 0, 0}))},
        {"NONE of 0 bytes", rawValue(REG_NONE, {})},
    };
    for (int size = 0; size <= 8; ++size) {
        std::vector<BYTE> data(size, 0);
        if (size > 0)
            data[0] = 1;
        forms.push_back({"BINARY", rawValue(REG_BINARY, data)});
    }
    return forms;
}

// The number a four-byte read gives: shorter data fills the low bytes,
// longer data is no answer at all.
std::optional<DWORD> fourByteRead(const std::optional<RegValue>& value)
{
    if (!value || value->data.size() > 4)
        return std::nullopt;
    DWORD number = 0;
    std::memcpy(&number, value->data.data(), value->data.size());
    return number;
}

class FaultTable : public ZodadoTest {
protected:
    void SetUp() override
    {
        ZodadoTest::SetUp();
        spyTray();
    }
    void TearDown() override
    {
        if (messageWindow && IsWindow(messageWindow))
            DestroyWindow(messageWindow);
        UnregisterClassW(MESSAGE_WINDOW_CLASS, GetModuleHandleW(nullptr));
        ZodadoTest::TearDown();
    }
};

const ExplorerFlag* const FLAGS[] = {&FLAG_HIDDEN, &FLAG_SHOW_SUPER_HIDDEN, &FLAG_HIDE_FILE_EXT};
const wchar_t* const PREFERENCES[] = {L"balloonsEnabled", L"hiddenHotkeyEnabled", L"extensionsHotkeyEnabled",
                                      L"hiddenHotkey",    L"extensionsHotkey",    L"sysfilesToo"};

}  // namespace

TEST_F(FaultTable, ExplorerValuesReadAndToggleAsDefinedAndNothingElseChanges)
{
    for (const ExplorerFlag* flag : FLAGS) {
        for (const StoredForm& form : storedForms()) {
            SCOPED_TRACE(testing::Message() << "value " << std::string(flag->valueName, flag->valueName + wcslen(flag->valueName))
                                            << ", " << form.what << " of " << (form.value ? form.value->data.size() : 0));
            // The other two values hold something odd that must survive.
            for (const ExplorerFlag* other : FLAGS)
                reg::put(ADVANCED, other->valueName, stringValue(L"keep"));
            reg::put(ADVANCED, flag->valueName, form.value);
            // ShowSuperHidden is a yes/no value; the others show at one number only.
            std::optional<DWORD> number = fourByteRead(form.value);
            bool visible = number && (flag == &FLAG_SHOW_SUPER_HIDDEN ? *number != 0 : *number == flag->visibleValue);
            EXPECT_EQ(queryExplorerFlag(*flag), visible);

            bool after = flag == &FLAG_HIDE_FILE_EXT ? toggleExtensions()
                         : flag == &FLAG_HIDDEN      ? toggleHidden()
                                                     : setExplorerFlag(*flag, !queryExplorerFlag(*flag));
            EXPECT_EQ(after, !visible);
            EXPECT_EQ(reg::read(ADVANCED, flag->valueName), dwordValue(explorerFlagNumber(*flag, !visible)));
            for (const ExplorerFlag* other : FLAGS) {
                if (other != flag) {
                    EXPECT_EQ(reg::read(ADVANCED, other->valueName), stringValue(L"keep"));
                }
            }
        }
    }
    EXPECT_TRUE(shownBoxes.empty());
}

TEST_F(FaultTable, PreferencesLoadOnlyFromFourBytesAndStartUpCopes)
{
    const DWORD defaults[] = {1, 1, 1, 0x648, 0x645, 0};
    for (int i = 0; i < 6; ++i) {
        for (const StoredForm& form : storedForms()) {
            SCOPED_TRACE(testing::Message() << "preference " << i << ", " << form.what << " of "
                                            << (form.value ? form.value->data.size() : 0));
            reg::removeKey(ZODADO_KEY);
            reg::createKey(ZODADO_KEY);
            reg::put(ZODADO_KEY, PREFERENCES[i], form.value);
            reg::writeDword(ADVANCED, L"Hidden", 1);
            reg::writeDword(ADVANCED, L"ShowSuperHidden", 0);
            reg::remove(ADVANCED, L"HideFileExt");
            loadSettings();
            const DWORD* fields = &Settings.balloonsEnabled;
            bool complete = form.value && form.value->data.size() == 4;
            EXPECT_EQ(fields[i], complete ? *fourByteRead(form.value) : defaults[i]);
            for (int j = 0; j < 6; ++j) {
                if (j != i) {
                    EXPECT_EQ(fields[j], defaults[j]);
                }
            }

            // Start-up with it: hotkeys, menu, icon, sync, autostart. Only the
            // sync may write, and only when system files follow hidden files.
            DWORD sysfilesToo = Settings.sysfilesToo;
            shownBoxes.clear();
            createMessageWindow();
            EXPECT_EQ(reg::dword(ADVANCED, L"ShowSuperHidden"), sysfilesToo ? 1u : 0u);
            EXPECT_EQ(reg::dword(ADVANCED, L"Hidden"), 1u);
            EXPECT_FALSE(reg::read(ADVANCED, L"HideFileExt").has_value());
            EXPECT_EQ(reg::read(ZODADO_KEY, PREFERENCES[i]), form.value) << "loading writes nothing back";
            EXPECT_FALSE(reg::read(RUN, L"Zodado").has_value());
            // A zero hotkey word with its flag on is tried as it is; whatever
            // Windows says, at most one warning box appears.
            EXPECT_LE(shownBoxes.size(), 1u);
            DestroyWindow(messageWindow);
            UnregisterClassW(MESSAGE_WINDOW_CLASS, GetModuleHandleW(nullptr));
        }
    }
}
