/*
 * Deletes a name through a handle rather than by path: Commit opens the entry, compares it with
 * the state recorded at reading, and marks that same handle for deletion. Keep has to run before
 * Commit, while the name and held still lead to the old bytes.
 */
#include "files/win32/Win32Removal.h"

#include "files/Directory.h"
#include "files/win32/SourceFileParts.h"
#include "files/win32/SystemReason.h"
#include "files/win32/Win32Keep.h"
#include "text/FileError.h"

#include <mutex>
#include <shared_mutex>
#include <windows.h>

using namespace SourceFileParts;

bool TWin32Removal::Commit(const TDirectory& directory, const AnsiString& shown, std::optional<Exception>& failure)
{
    const std::unique_lock lock(directory.OpenLock());
    // The reparse flag opens a link itself, so the deletion can never reach its target.
    THandle entry(::CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    TFileState now;
    if (!entry.Valid()) {
        const DWORD error = ::GetLastError();
        // A name already gone counts as a change since the read, not as a removal done.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            failure.emplace(FileError("Cannot remove", shown, ChangedSinceRead));
        else failure.emplace(Win32FileError("Cannot remove", shown, error));
        return false;
    }
    // Checked on the handle, so a name swapped after this cannot redirect the deletion.
    if (!StateOf(entry.Get(), now) || !Unchanged(now, replaces)) {
        failure.emplace(FileError("Cannot remove", shown, ChangedSinceRead));
        return false;
    }
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (!::SetFileInformationByHandle(entry.Get(), FileDispositionInfo, &disposition, sizeof disposition)) {
        failure.emplace(Win32FileError("Cannot remove", shown, ::GetLastError()));
        return false;
    }
    // The name goes once the last handle on the file is closed.
    held.Close();
    entry.Close();
    directory.NoteChange();
    return true;
}

bool TWin32Removal::Release() noexcept
{
    held.Close();
    return false;
}

TKeptName TWin32Removal::Keep(const TDirectory& store, const AnsiString& keptName, const AnsiString& known,
                              const AnsiString& shown)
{
    // The null third argument makes KeepName record that nothing is left at the name; a null first
    // one makes it open path itself.
    return KeepName(held.Valid() ? held.Get() : nullptr, path, nullptr, store, keptName, known, shown);
}
