#pragma once

#include <windows.h>

// The main window's description, apart from its behaviour (see TfrmMain):
// its client area, its components with their identifiers, kinds, captions,
// styles, positions and sizes, and its lists' rows, all in pixels at 96
// pixels per inch.
namespace MainLayout {

// The designed client area, in pixels at 96 pixels per inch.
inline constexpr int ClientWidth = 616;
inline constexpr int ClientHeight = 331;
enum : int {
    IdDrives = 101,
    IdDirectories,
    IdFiles,
    IdRemove,
    IdReplace,
    IdMask,
    IdBackup,
    IdOK,
    IdRemoveLabel,
    IdReplaceLabel,
    IdMaskLabel
};

// The window's description: its components in the order of the Tab key (the
// labels above the boxes they name), positions and sizes in pixels at 96
// pixels per inch.
struct TComponent {
    int Id;
    const wchar_t* Kind;
    const wchar_t* Caption;
    DWORD Style;
    DWORD ExStyle;
    int Left, Top, Width, Height;
};

inline constexpr DWORD Child = WS_CHILD | WS_VISIBLE;
inline constexpr DWORD TabStop = Child | WS_TABSTOP;
inline constexpr DWORD List = TabStop | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
inline constexpr DWORD Memo = TabStop | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL;
// A label's designed rows may reach into the box below it (the mask's label
// ends on the mask box's top border row): it stays under its siblings and
// is clipped by them, so that drawing it never paints over the box.
inline constexpr DWORD Label = Child | SS_NOPREFIX | WS_CLIPSIBLINGS;

// clang-format off
inline constexpr TComponent Components[] = {
    {IdDrives,       L"COMBOBOX", L"",                                  TabStop | CBS_DROPDOWNLIST | WS_VSCROLL, 0,  8,   8, 169,  19},
    {IdDirectories,  L"LISTBOX",  L"",                                  List | LBS_OWNERDRAWFIXED, WS_EX_CLIENTEDGE, 8,  32, 169, 289},
    {IdFiles,        L"LISTBOX",  L"",                                  List | LBS_OWNERDRAWFIXED | LBS_NODATA, WS_EX_CLIENTEDGE, 176, 8, 169, 313},
    {IdRemoveLabel,  L"STATIC",   L"Replace this text from the files:", Label, 0,                                  360,   8, 250,  13},
    {IdRemove,       L"EDIT",     L"",                                  Memo, WS_EX_CLIENTEDGE,                    360,  24, 250,  73},
    {IdReplaceLabel, L"STATIC",   L"...with this text:",                Label, 0,                                  360, 104, 250,  13},
    {IdReplace,      L"EDIT",     L"",                                  Memo, WS_EX_CLIENTEDGE,                    360, 120, 250,  73},
    {IdMaskLabel,    L"STATIC",   L"Mask:",                             Label, 0,                                  360, 208, 250,  17},
    {IdMask,         L"EDIT",     L"*.htm",                             TabStop | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 360, 224, 250,  21},
    {IdBackup,       L"BUTTON",   L"&Create backups",                   TabStop | BS_AUTOCHECKBOX, 0,              360, 264, 249,  17},
    {IdOK,           L"BUTTON",   L"&Swapster",                         TabStop | BS_PUSHBUTTON | WS_DISABLED, 0,  360, 296, 250,  25},
};
// clang-format on

inline constexpr int DirectoryRowHeight = 16;
inline constexpr int FileRowHeight = 13;
inline constexpr int MaskLength = 10;
// The drop-down part of the drive list, below its box.
inline constexpr int DriveListHeight = 200;
// The pixels that a drop-down list's box adds to its selection field, above
// and below it together.
inline constexpr int DriveBoxBorders = 6;

} // namespace MainLayout
