// Saving what replaces a file of the run, and its copies: written to a
// hidden temporary as a stream, handed on to be moved over the name in order.
#include "files/SourceFile.h"

#include "text/ByteSearch.h"
#include "files/CommitQueue.h"
#include "text/Exception.h"
#include "text/FileError.h"
#include "files/SaveSeam.h"
#include "files/UndoSeam.h"
#include "text/SysUtils.h"
#include "files/win32/LongPath.h"
#include "files/win32/SourceFileParts.h"
#include "files/win32/SystemReason.h"
#include "files/win32/TemporaryFile.h"
#include "files/win32/Win32InPlace.h"
#include "files/win32/Win32Keep.h"

#include <aclapi.h>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <utility>
#include <string>
#include <vector>
#include <windows.h>
#include <winioctl.h>

using namespace SourceFileParts;

namespace {

// Gives the file open as to the discretionary access list of from, as it is
// inherited or protected there, so that the new content is open to exactly
// the same people. A list that cannot be kept refuses the save.
void CopySecurity(HANDLE from, HANDLE to, const AnsiString& shown)
{
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD error = ::GetSecurityInfo(from, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                                    &descriptor);
    if (error == ERROR_SUCCESS) {
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        ::GetSecurityDescriptorControl(descriptor, &control, &revision);
        const SECURITY_INFORMATION what =
            DACL_SECURITY_INFORMATION |
            (control & SE_DACL_PROTECTED ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
        error = ::SetSecurityInfo(to, SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
        ::LocalFree(descriptor);
    }
    if (error != ERROR_SUCCESS)
        Fail("Cannot write", shown, ("Cannot keep its security descriptor: " + SystemReason(error)).c_str());
}

// Writes all of data to the open file at its position.
void WriteAll(HANDLE handle, std::string_view data, const AnsiString& shown)
{
    while (!data.empty()) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(handle, data.data(), piece, &written, nullptr)) Fail("Cannot write", shown, ::GetLastError());
        if (written == 0) Fail("Cannot write", shown, ERROR_WRITE_FAULT);
        data.remove_prefix(written);
    }
}

// Writes data over the file at path, which must still be the file like,
// where its directory refuses new files: not atomic, but nothing else is.
void WriteInPlace(const std::wstring& path, const TFileState& like, std::string_view data, const AnsiString& shown)
{
    const THandle file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, OwnContent(like), nullptr));
    if (!file.Valid()) Fail("Cannot write", shown, ::GetLastError());
    TFileState now;
    if (!StateOf(file.Get(), now) || !Unchanged(now, like)) Fail("Cannot write", shown, ChangedSinceRead);
    WriteAll(file.Get(), data, shown);
    if (!::SetEndOfFile(file.Get()) || !::FlushFileBuffers(file.Get())) Fail("Cannot write", shown, ::GetLastError());
    AtSaveStep(TSaveStep::DataFlushed, shown);
}

// Whether a temporary could not be made because the directory refuses new files.
bool RefusesNewFiles(DWORD error) { return error == ERROR_ACCESS_DENIED; }

// Gives temporary the attributes of like and its access list, read from
// likeHandle, before it is handed on: its data then goes to the disk with
// them.
void Prepare(TTemporaryFile& temporary, HANDLE likeHandle, const TFileState* like, const AnsiString& shown)
{
    if (likeHandle) CopySecurity(likeHandle, temporary.Handle(), shown);
    if (const DWORD error = temporary.SetAttributes(like)) Fail("Cannot write", shown, error);
}

// Why a file that could not be replaced was not: the system says only that
// access was denied where another program holds the file open, and the user
// is better told that.
DWORD ReplaceError(const std::wstring& path, DWORD error)
{
    if (error != ERROR_ACCESS_DENIED) return error;
    const THandle probe(::CreateFileW(path.c_str(), DELETE, ShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return !probe.Valid() && ::GetLastError() == ERROR_SHARING_VIOLATION ? ERROR_SHARING_VIOLATION : error;
}

// A save as Windows takes it: the temporary's data flushed, then moved over
// its name, through to the disk, once the name is checked to hold what it
// replaces. Nothing of the run may hold the name's file open then, not even
// for a look, or the move fails: the move holds the directory's OpenLock.
class TWin32Save : public TDiskSave {
public:
    bool Flush() noexcept override
    {
        FFlushError = temporary->Flush();
        return FFlushError == 0;
    }

    bool Commit(const TDirectory& directory, const AnsiString& shown, std::optional<Exception>& failure) override
    {
        try {
            TakeName(directory, shown);
            return true;
        } catch (const Exception& error) {
            failure.emplace(error);
            return false;
        }
    }

    bool Release() noexcept override
    {
        temporary.reset();
        source.Close();
        return false;
    }

    void Digest(TSha256& digest, AnsiString& original, const AnsiString& shown) const override
    {
        AddBytes(temporary->Handle(), digest, shown);
        if (replaces && source.Valid()) original = DigestOf(source.Get(), shown);
    }

    TKeptName Keep(const TDirectory& store, const AnsiString& keptName, const AnsiString& known,
                   const AnsiString& shown) override
    {
        // A new file's name holds nothing to keep: the move would not replace it.
        if (!replace) return KeepName(nullptr, L"", temporary->Handle(), store, keptName, known, shown);
        return KeepName(source.Valid() ? source.Get() : nullptr, target, temporary->Handle(), store, keptName, known,
                        shown);
    }

    std::unique_ptr<TTemporaryFile> temporary;
    // The whole path it takes, over what stands there unless it is a new file.
    std::wstring target;
    bool replace = true;
    // For a rewritten file: the name in the run's directory, which must still
    // lead to target and hold the file as it was read.
    AnsiString runName;
    std::optional<TFileState> replaces;
    // The file as it was read, held open so that nobody else writes it before
    // it is replaced; closed just before the move, which it would block.
    THandle source;
    // For a backup: a read-only file at target is the run's to replace.
    bool isCopy = false;

private:
    void TakeName(const TDirectory& directory, const AnsiString& shown)
    {
        if (FFlushError != 0) Fail("Cannot write", shown, FFlushError);
        source.Close();
        if (replaces) AtSaveStep(TSaveStep::BeforeRename, shown);
        const std::unique_lock lock(directory.OpenLock());
        // The last look before the rename: a name swapped or a file written
        // since it was read keeps what it holds.
        if (replaces) {
            const TResolved now = Resolve(directory, runName, "Cannot write", shown);
            if (now.path != target || !StillHolds(now, *replaces)) Fail("Cannot write", shown, ChangedSinceRead);
        }
        // The backup's name is the run's to overwrite: a read-only file there
        // (earlier versions left the backup of a read-only file read-only) is
        // replaced where the user may clear its mark, and keeps it otherwise.
        TFileState old;
        bool readOnly = false;
        if (isCopy) {
            const THandle entry = OpenEntry(target);
            readOnly = entry.Valid() && StateOf(entry.Get(), old) && !IsLink(old) &&
                       (old.attributes & FILE_ATTRIBUTE_READONLY);
        }
        if (readOnly && !::SetFileAttributesW(target.c_str(), old.attributes & ~FILE_ATTRIBUTE_READONLY))
            Fail("Cannot create", shown, ::GetLastError());
        if (const DWORD error = temporary->RenameTo(target, replace)) {
            if (readOnly) ::SetFileAttributesW(target.c_str(), old.attributes);
            // Someone made a file of that name since it was found free: theirs.
            if (!replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS))
                Fail("Cannot create", shown, ChangedSinceRead);
            Fail("Cannot write", shown, ReplaceError(target, error));
        }
        AtSaveStep(TSaveStep::Renamed, shown);
        directory.NoteChange();
    }

    DWORD FFlushError = 0;
};

// A name removed in the order of a run's saves, as Windows takes it: through
// a handle opened for its deletion, once that handle is checked to be of the
// file as it was read.
class TWin32Removal : public TDiskSave {
public:
    bool Flush() noexcept override { return true; }

    bool Commit(const TDirectory& directory, const AnsiString& shown, std::optional<Exception>& failure) override
    {
        const std::unique_lock lock(directory.OpenLock());
        THandle entry(::CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        TFileState now;
        if (!entry.Valid()) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
                failure.emplace(FileError("Cannot remove", shown, ChangedSinceRead));
            else failure.emplace(Win32FileError("Cannot remove", shown, error));
            return false;
        }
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

    bool Release() noexcept override
    {
        held.Close();
        return false;
    }

    // A removal leaves no bytes: it never asks for a digest.
    void Digest(TSha256&, AnsiString&, const AnsiString&) const override {}

    TKeptName Keep(const TDirectory& store, const AnsiString& keptName, const AnsiString& known,
                   const AnsiString& shown) override
    {
        return KeepName(held.Valid() ? held.Get() : nullptr, path, nullptr, store, keptName, known, shown);
    }

    // The whole path of the name, and the file it must hold.
    std::wstring path;
    TFileState replaces;
    // The file as it was read.
    THandle held;
};

} // namespace

struct TSourceFile::TStreamedSave {
    // Adds bytes in order: held whole in place or in a dry run, else written,
    // small pieces gathered first so that a small file takes one write.
    void Add(std::string_view bytes)
    {
        if (dry) return;
        if (inPlace) {
            content.append(bytes);
            return;
        }
        constexpr std::size_t WrittenAsIs = std::size_t{64} << 10;
        constexpr std::size_t GatheredSize = std::size_t{1} << 20;
        const bool asIs = bytes.size() >= WrittenAsIs;
        // What was gathered goes first, in its place before the piece.
        if (!content.empty() && (asIs || content.size() + bytes.size() > GatheredSize)) WriteGathered();
        if (asIs) Write(bytes);
        else content.append(bytes);
    }

    void WriteGathered()
    {
        if (content.empty()) return;
        Write(content);
        content.clear();
    }

    void Write(std::string_view bytes)
    {
        if (const DWORD error = temporary->Write(bytes)) Fail("Cannot write", shown, error);
        written += bytes.size();
    }

    // The whole, once written, as it is handed on to take its name, with
    // disk for its steps.
    TPendingSave Handed(std::unique_ptr<TWin32Save> disk)
    {
        disk->temporary = std::move(temporary);
        disk->target = target;
        TPendingSave save;
        save.disk = std::move(disk);
        save.shown = shown;
        save.runName = runName;
        save.bytes = written;
        return save;
    }

    std::unique_ptr<TTemporaryFile> temporary;
    std::size_t written = 0;
    // Where it goes, as messages show it and as the run's directory holds it.
    std::wstring target;
    AnsiString shown;
    AnsiString runName;
    // What held a copy's name.
    TFileState old;
    // A dry run's, which writes nothing; one rewritten in place once whole,
    // where the directory refuses new files.
    bool dry = false;
    bool inPlace = false;
    // What is gathered, or held whole in place.
    AnsiString content;
};

void TSourceFile::TStreamedSaveDelete::operator()(TStreamedSave* save) const noexcept { delete save; }

TSourceFile::~TSourceFile() = default;

bool TSourceFile::BeginCopy(const AnsiString& copyName) const
{
    FCopy = TStreamedSavePtr(new TStreamedSave());
    FCopy->shown = FDirectory.Shown(copyName);
    FCopy->runName = copyName;
    FCopy->target = PathOf(FDirectory, copyName, "Cannot create");
    const AnsiString& shown = FCopy->shown;
    if (FDirectory.Pending(copyName)) FDirectory.Settle();
    bool isFile = false;
    bool replaces = false;
    std::shared_lock lock(FDirectory.OpenLock());
    if (const THandle entry = OpenEntry(FCopy->target); entry.Valid()) {
        replaces = true;
        if (!StateOf(entry.Get(), FCopy->old)) Fail("Cannot create", shown, ::GetLastError());
        // A link there is only a name to replace; what it leads to is not ours.
        if (!IsLink(FCopy->old)) {
            RegularState(entry.Get(), "Cannot create", shown);
            isFile = true;
        }
    } else if (const DWORD error = ::GetLastError(); error != ERROR_FILE_NOT_FOUND) {
        Fail("Cannot create", shown, error);
    }
    lock.unlock();
    FCopy->dry = FDirectory.IsDryRun();
    if (FCopy->dry) return replaces;
    auto temporary = std::make_unique<TTemporaryFile>(FDirectory.FinalPath());
    if (temporary->Error() != 0) {
        if (!isFile || !RefusesNewFiles(temporary->Error())) Fail("Cannot create", shown, temporary->Error());
        // Rewritten in place once whole: the directory takes no temporary.
        FCopy->inPlace = true;
        return replaces;
    }
    FCopy->temporary = std::move(temporary);
    return replaces;
}

void TSourceFile::AppendCopy(std::string_view bytes) const { FCopy->Add(bytes); }

void TSourceFile::EndCopy() const
{
    const TStreamedSavePtr copy = std::move(FCopy);
    if (copy->dry) return;
    if (copy->inPlace) {
        // In place, at once: what is pending goes first, as it came first,
        // and nothing of the run may hold the file open meanwhile.
        FDirectory.Settle();
        const std::unique_lock lock(FDirectory.OpenLock());
        if (FDirectory.SaveHook()) {
            const THandle old(::CreateFileW(copy->target.c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            TFileState now;
            if (!old.Valid() || !StateOf(old.Get(), now) || !Unchanged(now, copy->old))
                Fail("Cannot write", copy->shown, ChangedSinceRead);
            CoverInPlace(FDirectory, std::make_unique<TWin32InPlace>(old.Get(), copy->target), copy->runName,
                         copy->shown, copy->content, true);
        }
        WriteInPlace(copy->target, copy->old, copy->content, copy->shown);
        RewrittenInPlace(FDirectory, copy->runName);
        return;
    }
    copy->WriteGathered();
    Prepare(*copy->temporary, FHandle.Get(), &FState, copy->shown);
    auto disk = std::make_unique<TWin32Save>();
    disk->isCopy = true;
    TPendingSave save = copy->Handed(std::move(disk));
    save.copy = true;
    save.followed = true;
    if (FDirectory.SaveHook()) save.digest.emplace();
    FDirectory.Save(std::move(save));
    FCopyPending = true;
}

void TSourceFile::BeginReplace(const AnsiString& name) const
{
    FReplacement = TStreamedSavePtr(new TStreamedSave());
    FReplacement->shown = FDirectory.Shown(name);
    FReplacement->runName = name;
    const AnsiString& shown = FReplacement->shown;
    const TResolved file = [&] {
        const std::shared_lock lock(FDirectory.OpenLock());
        return Resolve(FDirectory, name, "Cannot write", shown);
    }();
    if (!Unchanged(file.state, FState)) Fail("Cannot write", shown, ChangedSinceRead);
    if (file.state.attributes & FILE_ATTRIBUTE_READONLY) Fail("Cannot create", shown, "the file is read-only");
    FReplacement->target = file.path;
    FReplacement->dry = FDirectory.IsDryRun();
    if (FReplacement->dry) return;
    // Beside the file itself, which for a link is in another directory.
    const std::size_t slash = file.path.rfind(L'\\');
    auto temporary = std::make_unique<TTemporaryFile>(file.path.substr(0, slash));
    if (temporary->Error() != 0) {
        if (!RefusesNewFiles(temporary->Error())) Fail("Cannot create", shown, temporary->Error());
        // Rewritten in place once whole, after the file has been read.
        FReplacement->inPlace = true;
        return;
    }
    FReplacement->temporary = std::move(temporary);
}

void TSourceFile::AppendReplacement(std::string_view bytes) const { FReplacement->Add(bytes); }

void TSourceFile::EndReplace(const TSourceFile* like) const
{
    const TStreamedSavePtr replacement = std::move(FReplacement);
    if (replacement->dry) return;
    if (replacement->inPlace) {
        ReplaceInPlace(replacement->runName, replacement->content);
        return;
    }
    replacement->WriteGathered();
    const TSourceFile& from = like ? *like : *this;
    Prepare(*replacement->temporary, from.FHandle.Get(), &from.FState, replacement->shown);
    auto disk = std::make_unique<TWin32Save>();
    disk->runName = replacement->runName;
    disk->replaces = FState;
    disk->source = std::move(FHandle);
    TPendingSave save = replacement->Handed(std::move(disk));
    save.replaces = KeyOf(FState);
    save.needsPrevious = FCopyPending;
    if (FDirectory.SaveHook()) save.digest.emplace();
    FDirectory.Save(std::move(save));
}

void TSourceFile::ReplaceInPlace(const AnsiString& name, std::string_view data) const
{
    const AnsiString shown = FDirectory.Shown(name);
    // At once, after what is pending (its backup among it), with nothing of
    // the run holding the file open meanwhile.
    FDirectory.Settle();
    const std::unique_lock lock(FDirectory.OpenLock());
    const TResolved file = Resolve(FDirectory, name, "Cannot write", shown);
    CoverInPlace(FDirectory, std::make_unique<TWin32InPlace>(FHandle.Get(), file.path), name, shown, data, false);
    FHandle.Close();
    WriteInPlace(file.path, FState, data, shown);
    RewrittenInPlace(FDirectory, name);
}

void TSourceFile::SaveNew(const TDirectory& directory, const AnsiString& name, const TContentSource& content,
                          std::uint32_t)
{
    const AnsiString shown = directory.Shown(name);
    const std::wstring path = PathOf(directory, name, "Cannot create");
    if (directory.IsDryRun()) return;
    auto disk = std::make_unique<TWin32Save>();
    disk->temporary = std::make_unique<TTemporaryFile>(directory.FinalPath());
    if (disk->temporary->Error() != 0) Fail("Cannot create", shown, disk->temporary->Error());
    std::size_t written = 0;
    content([&](std::string_view piece) {
        if (const DWORD error = disk->temporary->Write(piece)) Fail("Cannot write", shown, error);
        written += piece.size();
    });
    Prepare(*disk->temporary, nullptr, nullptr, shown);
    disk->target = path;
    disk->replace = false;
    TPendingSave save;
    save.disk = std::move(disk);
    save.shown = shown;
    save.runName = name;
    save.bytes = written;
    save.copy = true;
    if (directory.SaveHook()) save.digest.emplace();
    directory.Save(std::move(save));
}

TFileKey TSourceFile::Key() const { return KeyOf(FState); }

void TSourceFile::Remove(const AnsiString& name) const
{
    const AnsiString shown = FDirectory.Shown(name);
    auto disk = std::make_unique<TWin32Removal>();
    disk->path = PathOf(FDirectory, name, "Cannot remove");
    {
        // The name itself, not what a link there leads to.
        const std::shared_lock lock(FDirectory.OpenLock());
        const THandle entry = OpenEntry(disk->path);
        if (!entry.Valid()) Fail("Cannot remove", shown, ::GetLastError());
        TFileState now;
        if (!StateOf(entry.Get(), now)) Fail("Cannot remove", shown, ::GetLastError());
        if (!Unchanged(now, FState)) Fail("Cannot remove", shown, ChangedSinceRead);
    }
    disk->replaces = FState;
    // Held until the removal, which closes it: the name goes with the last handle.
    disk->held = std::move(FHandle);
    TPendingSave save;
    save.disk = std::move(disk);
    save.shown = shown;
    save.runName = name;
    save.replaces = KeyOf(FState);
    save.copy = true;
    FDirectory.Save(std::move(save));
}
