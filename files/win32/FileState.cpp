/*
 * Copies what Windows tells of an open handle into a plain TFileState, which the other functions
 * compare without touching the file again. Volume and index together are the identity, size and
 * last write time show a write, and the reparse tag tells links from other reparse points.
 */
#include "files/win32/FileState.h"

#include <windows.h>

namespace {

// High 1 and low 2 give 4294967298; the cast keeps the shift from dropping the high half.
std::uint64_t Join(DWORD high, DWORD low) { return static_cast<std::uint64_t>(high) << 32 | low; }

std::uint64_t Join(const FILETIME& time) { return Join(time.dwHighDateTime, time.dwLowDateTime); }

} // namespace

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
    // Reset so that a state used again does not keep an earlier tag. If the tag query below fails,
    // the other fields are already overwritten.
    state.reparseTag = 0;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        FILE_ATTRIBUTE_TAG_INFO tag;
        if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) return false;
        state.reparseTag = tag.ReparseTag;
    }
    return true;
}

TFileKey KeyOf(const TFileState& state) { return {state.volume, state.index}; }

bool SameFile(const TFileState& a, const TFileState& b) { return a.volume == b.volume && a.index == b.index; }

bool Unchanged(const TFileState& a, const TFileState& b)
{
    // Attributes and creation time are left out, so setting a file read-only does not count as a
    // change.
    return SameFile(a, b) && a.size == b.size && a.lastWrite == b.lastWrite;
}

bool IsDirectory(const TFileState& state)
{
    // A junction carries the directory attribute too, so links have to be ruled out separately.
    return (state.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !IsLink(state);
}

bool IsLink(const TFileState& state)
{
    return (state.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(state.reparseTag);
}
