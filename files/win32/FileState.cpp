/*
 * Reads what an open handle tells of its file into a TFileState, and compares or classifies such
 * states. StateOf does the asking, taking the id from FileIdSeam when that is set; the functions
 * after it work on filled states alone and ask the system nothing.
 */
#include "files/win32/FileState.h"

#include <cstring>
#include <windows.h>

namespace {

std::uint64_t Join(DWORD high, DWORD low) { return static_cast<std::uint64_t>(high) << 32 | low; }

std::uint64_t Join(const FILETIME& time) { return Join(time.dwHighDateTime, time.dwLowDateTime); }

// The record FileIdInfo gives.
struct TIdRecord {
    ULONGLONG volume;
    BYTE id[16];
};

bool SystemFileId(HANDLE handle, TFileId& id)
{
    constexpr auto IdInfo = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18); // FileIdInfo
    TIdRecord record;
    if (!::GetFileInformationByHandleEx(handle, IdInfo, &record, sizeof record)) return false;
    id.volume = record.volume;
    // Windows stores numbers low byte first, so the first eight bytes are the low half: an id of 5
    // gives low 5 and high 0.
    std::memcpy(&id.low, record.id, sizeof id.low);
    std::memcpy(&id.high, record.id + sizeof id.low, sizeof id.high);
    return true;
}

} // namespace

std::function<bool(void* handle, TFileId& id)> FileIdSeam;

bool StateOf(void* handle, TFileState& state)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle, &info)) return false;
    state.volume = info.dwVolumeSerialNumber;
    state.index = Join(info.nFileIndexHigh, info.nFileIndexLow);
    state.size = Join(info.nFileSizeHigh, info.nFileSizeLow);
    state.lastWrite = Join(info.ftLastWriteTime);
    state.creation = Join(info.ftCreationTime);
    state.attributes = info.dwFileAttributes;
    state.reparseTag = 0;
    // The whole id where the volume tells it (Windows 8 and later).
    if (TFileId id; FileIdSeam ? FileIdSeam(handle, id) : SystemFileId(handle, id)) {
        state.volumeId = id.volume;
        // Replaces the index from the first query, so that both halves come from one id.
        state.index = id.low;
        state.indexHigh = id.high;
    } else {
        state.volumeId = 0;
        state.indexHigh = 0;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        FILE_ATTRIBUTE_TAG_INFO tag;
        if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) return false;
        state.reparseTag = tag.ReparseTag;
    }
    return true;
}

// With indexHigh 0 the product is 0, and index 5 gives 5; with indexHigh 1 it gives
// 0x9E3779B97F4A7C10. Different files can share a key, so SameFile compares the parts themselves.
TFileKey KeyOf(const TFileState& state)
{
    // As the index alone where the id has no high half (NTFS), so that keys
    // stay as they were.
    return {state.volume, state.index ^ (state.indexHigh * 0x9E3779B97F4A7C15u)};
}

bool SameFile(const TFileState& a, const TFileState& b)
{
    return a.volume == b.volume && a.index == b.index && a.indexHigh == b.indexHigh && a.volumeId == b.volumeId;
}

bool Unchanged(const TFileState& a, const TFileState& b)
{
    return SameFile(a, b) && a.size == b.size && a.lastWrite == b.lastWrite;
}

bool IsDirectory(const TFileState& state)
{
    // A junction has the directory bit too, so IsLink must rule it out; a folder with a reparse
    // tag of another kind still counts as a directory.
    return (state.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !IsLink(state);
}

bool IsLink(const TFileState& state)
{
    return (state.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(state.reparseTag);
}
