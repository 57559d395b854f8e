#include "files/win32/Win32Save.h"

#include "files/Directory.h"
#include "files/SaveSeam.h"
#include "files/win32/SourceFileParts.h"
#include "files/win32/Win32Keep.h"

#include <iterator>
#include <mutex>
#include <shared_mutex>

using namespace SourceFileParts;

namespace {

// Why a file that could not be replaced was not: the system says only that
// access was denied where another program holds the file open, and the user
// is better told that. Told by an open that shares nothing, which any
// handle on the file refuses, whatever it shares.
DWORD ReplaceError(const std::wstring& path, DWORD error)
{
    if (error != ERROR_ACCESS_DENIED) return error;
    const THandle probe(::CreateFileW(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return !probe.Valid() && ::GetLastError() == ERROR_SHARING_VIOLATION ? ERROR_SHARING_VIOLATION : error;
}

// The waits before the renames tried again where another program holds the
// file for a moment (a virus scanner, a sync tool, an indexer).
constexpr DWORD RetryWaits[] = {10, 40, 150, 400};

} // namespace

bool TWin32Save::Flush() noexcept
{
    FFlushError = temporary->Flush();
    return FFlushError == 0;
}

bool TWin32Save::Commit(const TDirectory& directory, const AnsiString& shown, std::optional<Exception>& failure)
{
    try {
        TakeName(directory, shown);
        return true;
    } catch (const Exception& error) {
        failure.emplace(error);
        return false;
    }
}

bool TWin32Save::Release() noexcept
{
    temporary.reset();
    source.Close();
    return false;
}

void TWin32Save::Digest(TSha256& digest, AnsiString& original, const AnsiString& shown,
                        const std::function<bool()>& dropped) const
{
    AddBytes(temporary->Handle(), digest, shown, dropped);
    if (replaces && source.Valid()) original = DigestOf(source.Get(), shown, dropped);
}

TKeptName TWin32Save::Keep(const TDirectory& store, const AnsiString& keptName, const AnsiString& known,
                           const AnsiString& shown)
{
    // A new file's name holds nothing to keep: the move would not replace it.
    if (!replace) return KeepName(nullptr, L"", temporary->Handle(), store, keptName, known, shown);
    return KeepName(source.Valid() ? source.Get() : nullptr, target, temporary->Handle(), store, keptName, known,
                    shown);
}

void TWin32Save::TakeName(const TDirectory& directory, const AnsiString& shown)
{
    if (FFlushError != 0) Fail("Cannot write", shown, FFlushError);
    // The file as read stays held until its new content has the name where
    // the system replaces a name held open; elsewhere (and under wine) its
    // handle would block the rename.
    const bool held = source.Valid() && temporary->ReplacesWhileHeld();
    if (!held) source.Close();
    if (replaces) AtSaveStep(TSaveStep::BeforeRename, shown);
    const std::unique_lock lock(directory.OpenLock());
    // The last look before the rename, each time it is tried: a name swapped
    // or a file written since it was read keeps what it holds, and a backup
    // never goes to another file's short name.
    const auto check = [&] {
        if (replaces) {
            const TResolved now = Resolve(directory, runName, "Cannot write", shown);
            if (now.path != target || !StillHolds(now, *replaces)) Fail("Cannot write", shown, ChangedSinceRead);
        }
        if (!isCopy) return;
        if (const THandle entry = OpenEntry(target); entry.Valid())
            CheckEntryName(entry.Get(), target, "Cannot create", shown);
    };
    check();
    DWORD error = held ? temporary->RenameTo(target, replace, true) : ERROR_NOT_SUPPORTED;
    if (error == 0) {
        AtSaveStep(TSaveStep::Renamed, shown);
        directory.NoteChange();
        return;
    }
    if (held) {
        source.Close();
        check();
    }
    // The backup's name is the run's to overwrite: a read-only file there
    // (earlier versions left the backup of a read-only file read-only) is
    // replaced where the user may clear its mark, and keeps it otherwise.
    TFileState old;
    bool readOnly = false;
    if (isCopy) {
        const THandle entry = OpenEntry(target);
        readOnly =
            entry.Valid() && StateOf(entry.Get(), old) && !IsLink(old) && (old.attributes & FILE_ATTRIBUTE_READONLY);
    }
    if (readOnly && !::SetFileAttributesW(target.c_str(), old.attributes & ~FILE_ATTRIBUTE_READONLY))
        Fail("Cannot create", shown, ::GetLastError());
    try {
        for (std::size_t attempt = 0;; ++attempt) {
            if (attempt > 0) check();
            error = temporary->RenameTo(target, replace);
            if (error == 0 || attempt == std::size(RetryWaits) ||
                ReplaceError(target, error) != ERROR_SHARING_VIOLATION)
                break;
            AtSaveStep(TSaveStep::RenameRefused, shown);
            ::Sleep(RetryWaits[attempt]);
        }
    } catch (...) {
        if (readOnly) ::SetFileAttributesW(target.c_str(), old.attributes);
        throw;
    }
    if (error != 0) {
        if (readOnly) ::SetFileAttributesW(target.c_str(), old.attributes);
        // Someone made a file of that name since it was found free: theirs.
        if (!replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS))
            Fail("Cannot create", shown, ChangedSinceRead);
        Fail("Cannot write", shown, ReplaceError(target, error));
    }
    AtSaveStep(TSaveStep::Renamed, shown);
    directory.NoteChange();
}
