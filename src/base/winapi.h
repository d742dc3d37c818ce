// The whole platform surface of Zodado: every Windows function the program
// calls, one member each, filled with the real function by default.
//
// The program calls Windows only as win.Name(...). Tests swap a member to force
// a failure that cannot be provoked for real (a failed key close, a refused
// window class, a taskbar that is not there yet, a box that must not block) and
// put the table back with `win = WinApi{};`.
#pragma once

#include <windows.h>
#include <shellapi.h>

struct WinApi {
    // Registry.
    decltype(&::RegOpenKeyW) RegOpenKeyW = ::RegOpenKeyW;
    decltype(&::RegCreateKeyExW) RegCreateKeyExW = ::RegCreateKeyExW;
    decltype(&::RegQueryValueExW) RegQueryValueExW = ::RegQueryValueExW;
    decltype(&::RegSetValueExW) RegSetValueExW = ::RegSetValueExW;
    decltype(&::RegDeleteValueW) RegDeleteValueW = ::RegDeleteValueW;
    decltype(&::RegCloseKey) RegCloseKey = ::RegCloseKey;
    // The watch on Explorer's settings: keys opened only to be watched, and
    // the notification of their next change (one per call).
    decltype(&::RegOpenKeyExW) RegOpenKeyExW = ::RegOpenKeyExW;
    decltype(&::RegNotifyChangeKeyValue) RegNotifyChangeKeyValue = ::RegNotifyChangeKeyValue;

    // Process, module and the one transient path buffer.
    decltype(&::GetModuleFileNameW) GetModuleFileNameW = ::GetModuleFileNameW;
    decltype(&::GetModuleHandleW) GetModuleHandleW = ::GetModuleHandleW;
    decltype(&::GetProcAddress) GetProcAddress = ::GetProcAddress;
    decltype(&::LoadLibraryExW) LoadLibraryExW = ::LoadLibraryExW;
    decltype(&::GetSystemDirectoryW) GetSystemDirectoryW = ::GetSystemDirectoryW;
    decltype(&::GetProcessHeap) GetProcessHeap = ::GetProcessHeap;
    decltype(&::HeapAlloc) HeapAlloc = ::HeapAlloc;
    decltype(&::HeapFree) HeapFree = ::HeapFree;
    decltype(&::Sleep) Sleep = ::Sleep;
    decltype(&::GetCurrentThreadId) GetCurrentThreadId = ::GetCurrentThreadId;
    decltype(&::ExitProcess) ExitProcess = ::ExitProcess;
    decltype(&::GetCommandLineW) GetCommandLineW = ::GetCommandLineW;

    // The words: the user's languages, and the chosen one's resource unpacked.
    decltype(&::GetThreadPreferredUILanguages) GetThreadPreferredUILanguages = ::GetThreadPreferredUILanguages;
    decltype(&::GetUserDefaultUILanguage) GetUserDefaultUILanguage = ::GetUserDefaultUILanguage;
    decltype(&::LCIDToLocaleName) LCIDToLocaleName = ::LCIDToLocaleName;
    decltype(&::FindResourceW) FindResourceW = ::FindResourceW;
    decltype(&::LoadResource) LoadResource = ::LoadResource;
    decltype(&::LockResource) LockResource = ::LockResource;
    decltype(&::SizeofResource) SizeofResource = ::SizeofResource;
    decltype(&::MultiByteToWideChar) MultiByteToWideChar = ::MultiByteToWideChar;

    // A command's output: the standard handles, or the console it was started from.
    decltype(&::GetStdHandle) GetStdHandle = ::GetStdHandle;
    decltype(&::GetFileType) GetFileType = ::GetFileType;
    decltype(&::GetConsoleMode) GetConsoleMode = ::GetConsoleMode;
    decltype(&::AttachConsole) AttachConsole = ::AttachConsole;
    decltype(&::CreateFileW) CreateFileW = ::CreateFileW;
    decltype(&::WriteConsoleW) WriteConsoleW = ::WriteConsoleW;
    decltype(&::WriteFile) WriteFile = ::WriteFile;
    // A file or pipe gets the text in the code page of the console beside it.
    decltype(&::GetConsoleOutputCP) GetConsoleOutputCP = ::GetConsoleOutputCP;
    decltype(&::WideCharToMultiByte) WideCharToMultiByte = ::WideCharToMultiByte;

    // Named kernel objects: the single-instance mutex, the first window's signal
    // and the lock around a toggle.
    decltype(&::CreateMutexW) CreateMutexW = ::CreateMutexW;
    decltype(&::CreateEventW) CreateEventW = ::CreateEventW;
    decltype(&::SetEvent) SetEvent = ::SetEvent;
    decltype(&::ResetEvent) ResetEvent = ::ResetEvent;
    decltype(&::WaitForSingleObject) WaitForSingleObject = ::WaitForSingleObject;
    decltype(&::WaitForMultipleObjects) WaitForMultipleObjects = ::WaitForMultipleObjects;
    decltype(&::OpenMutexW) OpenMutexW = ::OpenMutexW;
    decltype(&::ReleaseMutex) ReleaseMutex = ::ReleaseMutex;
    decltype(&::CloseHandle) CloseHandle = ::CloseHandle;
    // The tray program a command starts, on its own.
    decltype(&::CreateProcessW) CreateProcessW = ::CreateProcessW;
    decltype(&::SetHandleInformation) SetHandleInformation = ::SetHandleInformation;
    decltype(&::GetLastError) GetLastError = ::GetLastError;
    // The running Zodado's process, which a command waits on or lets take the foreground.
    decltype(&::GetWindowThreadProcessId) GetWindowThreadProcessId = ::GetWindowThreadProcessId;
    decltype(&::OpenProcess) OpenProcess = ::OpenProcess;
    decltype(&::AllowSetForegroundWindow) AllowSetForegroundWindow = ::AllowSetForegroundWindow;

    // Windows and messages.
    decltype(&::FindWindowW) FindWindowW = ::FindWindowW;
    decltype(&::FindWindowExW) FindWindowExW = ::FindWindowExW;
    decltype(&::GetClassNameW) GetClassNameW = ::GetClassNameW;
    decltype(&::RegisterClassExW) RegisterClassExW = ::RegisterClassExW;
    decltype(&::CreateWindowExW) CreateWindowExW = ::CreateWindowExW;
    decltype(&::DestroyWindow) DestroyWindow = ::DestroyWindow;
    decltype(&::DefWindowProcW) DefWindowProcW = ::DefWindowProcW;
    decltype(&::GetMessageW) GetMessageW = ::GetMessageW;
    // The message loop's wait: messages, or a change of Explorer's settings,
    // or (while changes come in a burst) the end of a short pause.
    decltype(&::MsgWaitForMultipleObjectsEx) MsgWaitForMultipleObjectsEx = ::MsgWaitForMultipleObjectsEx;
    decltype(&::GetTickCount) GetTickCount = ::GetTickCount;
    decltype(&::PeekMessageW) PeekMessageW = ::PeekMessageW;
    decltype(&::TranslateMessage) TranslateMessage = ::TranslateMessage;
    decltype(&::DispatchMessageW) DispatchMessageW = ::DispatchMessageW;
    decltype(&::PostMessageW) PostMessageW = ::PostMessageW;
    decltype(&::SendMessageW) SendMessageW = ::SendMessageW;
    decltype(&::PostQuitMessage) PostQuitMessage = ::PostQuitMessage;
    decltype(&::RegisterWindowMessageW) RegisterWindowMessageW = ::RegisterWindowMessageW;
    decltype(&::ChangeWindowMessageFilterEx) ChangeWindowMessageFilterEx = ::ChangeWindowMessageFilterEx;
    decltype(&::MessageBoxExW) MessageBoxExW = ::MessageBoxExW;

    // Global hotkeys.
    decltype(&::RegisterHotKey) RegisterHotKey = ::RegisterHotKey;
    decltype(&::UnregisterHotKey) UnregisterHotKey = ::UnregisterHotKey;
    // What the user's keyboard layouts type with a hotkey's key. To Windows
    // AltGr is Ctrl+Alt, so a combination with both may be a character.
    decltype(&::GetKeyboardLayoutList) GetKeyboardLayoutList = ::GetKeyboardLayoutList;
    decltype(&::MapVirtualKeyExW) MapVirtualKeyExW = ::MapVirtualKeyExW;
    decltype(&::ToUnicodeEx) ToUnicodeEx = ::ToUnicodeEx;

    // Notification area and popup menu.
    decltype(&::Shell_NotifyIconW) Shell_NotifyIconW = ::Shell_NotifyIconW;
    decltype(&::LoadImageW) LoadImageW = ::LoadImageW;
    decltype(&::DestroyIcon) DestroyIcon = ::DestroyIcon;
    decltype(&::GetSystemMetrics) GetSystemMetrics = ::GetSystemMetrics;
    decltype(&::SystemParametersInfoW) SystemParametersInfoW = ::SystemParametersInfoW;
    decltype(&::CreatePopupMenu) CreatePopupMenu = ::CreatePopupMenu;
    decltype(&::AppendMenuW) AppendMenuW = ::AppendMenuW;
    decltype(&::SetMenuItemInfoW) SetMenuItemInfoW = ::SetMenuItemInfoW;
    decltype(&::CheckMenuItem) CheckMenuItem = ::CheckMenuItem;
    decltype(&::GetCursorPos) GetCursorPos = ::GetCursorPos;
    decltype(&::SetForegroundWindow) SetForegroundWindow = ::SetForegroundWindow;
    decltype(&::TrackPopupMenuEx) TrackPopupMenuEx = ::TrackPopupMenuEx;
    decltype(&::EndMenu) EndMenu = ::EndMenu;

    // Modal dialogs and their controls.
    decltype(&::DialogBoxParamW) DialogBoxParamW = ::DialogBoxParamW;
    decltype(&::EndDialog) EndDialog = ::EndDialog;
    decltype(&::GetDlgItem) GetDlgItem = ::GetDlgItem;
    decltype(&::EnableWindow) EnableWindow = ::EnableWindow;
    decltype(&::IsChild) IsChild = ::IsChild;
    decltype(&::IsDialogMessageW) IsDialogMessageW = ::IsDialogMessageW;
    decltype(&::SetWindowsHookExW) SetWindowsHookExW = ::SetWindowsHookExW;
    decltype(&::CallNextHookEx) CallNextHookEx = ::CallNextHookEx;

    // A dialog's words, and its controls and itself fitted to them.
    decltype(&::GetWindow) GetWindow = ::GetWindow;
    decltype(&::GetWindowTextW) GetWindowTextW = ::GetWindowTextW;
    decltype(&::SetWindowTextW) SetWindowTextW = ::SetWindowTextW;
    decltype(&::GetWindowLongW) GetWindowLongW = ::GetWindowLongW;
    decltype(&::GetWindowRect) GetWindowRect = ::GetWindowRect;
    decltype(&::GetClientRect) GetClientRect = ::GetClientRect;
    decltype(&::MapWindowPoints) MapWindowPoints = ::MapWindowPoints;
    decltype(&::SetWindowPos) SetWindowPos = ::SetWindowPos;
    decltype(&::GetDC) GetDC = ::GetDC;
    decltype(&::ReleaseDC) ReleaseDC = ::ReleaseDC;
    decltype(&::SelectObject) SelectObject = ::SelectObject;
    decltype(&::GetTextMetricsW) GetTextMetricsW = ::GetTextMetricsW;
    decltype(&::GetDeviceCaps) GetDeviceCaps = ::GetDeviceCaps;
    decltype(&::DrawTextW) DrawTextW = ::DrawTextW;
};

extern WinApi win;

// The whole platform surface of the console program zodado.com
// (app/console.cpp): kernel32 alone, so that it imports nothing else and
// stays a few KiB. Filled with the real functions; it has no test seam, since
// its tests run the real program.
struct ConsoleApi {
    decltype(&::GetCommandLineW) GetCommandLineW = ::GetCommandLineW;
    decltype(&::GetModuleFileNameW) GetModuleFileNameW = ::GetModuleFileNameW;
    decltype(&::CreateFileW) CreateFileW = ::CreateFileW;
    decltype(&::GetFinalPathNameByHandleW) GetFinalPathNameByHandleW = ::GetFinalPathNameByHandleW;
    decltype(&::CloseHandle) CloseHandle = ::CloseHandle;
    decltype(&::GetStdHandle) GetStdHandle = ::GetStdHandle;
    decltype(&::GetCurrentProcess) GetCurrentProcess = ::GetCurrentProcess;
    decltype(&::DuplicateHandle) DuplicateHandle = ::DuplicateHandle;
    decltype(&::CreateProcessW) CreateProcessW = ::CreateProcessW;
    decltype(&::SetHandleInformation) SetHandleInformation = ::SetHandleInformation;
    decltype(&::GetLastError) GetLastError = ::GetLastError;
    decltype(&::CreateEventW) CreateEventW = ::CreateEventW;
    decltype(&::WaitForMultipleObjects) WaitForMultipleObjects = ::WaitForMultipleObjects;
    decltype(&::WaitForSingleObject) WaitForSingleObject = ::WaitForSingleObject;
    decltype(&::GetExitCodeProcess) GetExitCodeProcess = ::GetExitCodeProcess;
    decltype(&::GetConsoleMode) GetConsoleMode = ::GetConsoleMode;
    decltype(&::WriteConsoleW) WriteConsoleW = ::WriteConsoleW;
    decltype(&::GetConsoleOutputCP) GetConsoleOutputCP = ::GetConsoleOutputCP;
    decltype(&::WideCharToMultiByte) WideCharToMultiByte = ::WideCharToMultiByte;
    decltype(&::WriteFile) WriteFile = ::WriteFile;
    decltype(&::ExitProcess) ExitProcess = ::ExitProcess;
};
