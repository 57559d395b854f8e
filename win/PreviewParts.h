#pragma once

// What the Preview window's sources share: its class name, messages,
// control ids and designed sizes.
#include <windows.h>

#include <commctrl.h>

inline const wchar_t WindowClass[] = L"TfrmPreview";
// Starts the filling once the window is up.
constexpr UINT FillMessage = WM_APP + 1;
// Shows the selected file's changes, once the list's notice is handled.
constexpr UINT SelectMessage = WM_APP + 2;

enum : int {
    IdFiles = 101,
    IdChanges,
    IdCancel,
    IdReplace,
    IdClose,
    IdFilesLabel,
    IdChangesLabel,
    IdTotals,
    IdStatus,
    IdSubfolders,
};

// The designed client area, and its least, in pixels at 96 pixels per inch.
constexpr int ClientWidth = 720, ClientHeight = 520;
constexpr int LeastWidth = 480, LeastHeight = 360;
constexpr int Margin = 8, ButtonWidth = 75, ButtonHeight = 25, LabelHeight = 15, SubfoldersWidth = 120;

// The list view's state images: none, a tick box empty or ticked.
inline UINT TickImage(int image) { return INDEXTOSTATEIMAGEMASK(image); }
