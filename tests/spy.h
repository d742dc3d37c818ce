// A journal of the platform calls a test cares about, in the order the
// program made them, with spies that forward to the real functions.
#pragma once

#include <string>
#include <vector>

#include "support.h"

extern std::vector<std::string> journal;

// Installs the journal's spies for the given groups of calls. Each spy records
// one line and then calls the real function, unless a test replaced it after.
void spyRegistry();  // "open <key tail>", "query <name>", "set <name> <number>", "delete <name>", "close"
void spyWindows();   // "refresh" at the start of each walk of the desktop's tree
void spyHotkeys();   // "register <id> <mods> <vk>", "unregister <id>", "endmenu"
// "tray <message>" with the record's essentials; the shell's answer is `accept`.
void spyTray(bool accept = true);

// Pieces of the journal.
std::vector<std::string> journalWith(const std::string& prefix);
// The tray requests that show a notice (those with a text in szInfo); the
// others show the icon's state or ask whether the shell holds it.
std::vector<std::string> trayNotices();
std::string tail(const std::wstring& path);  // last path element, narrowed
