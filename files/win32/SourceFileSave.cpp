// Saving what replaces a file of the run, and its copies: written to a
// hidden temporary as a stream, handed on to be moved over the name in order.
#include "files/SourceFile.h"

#include "text/ByteSearch.h"
#include "files/CommitQueue.h"
#include "files/InPlaceCover.h"
#include "text/Exception.h"
#include "text/FileError.h"
#include "files/SaveSeam.h"
#include "text/SysUtils.h"
#include "files/win32/FileTraits.h"
#include "files/win32/LongPath.h"
#include "files/win32/SourceFileParts.h"
#include "files/win32/SystemReason.h"
#include "files/win32/TemporaryFile.h"
#include "files/win32/Win32InPlace.h"
#include "files/win32/Win32Removal.h"
#include "files/win32/Win32Save.h"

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

// Whether the file of state is encrypted, so that what replaces it or backs
// it up must be too.
bool Encrypted(const TFileState& state) { return (state.attributes & FILE_ATTRIBUTE_ENCRYPTED) != 0; }

// Whether a temporary could not be made because the directory refuses new files.
bool RefusesNewFiles(DWORD error) { return error == ERROR_ACCESS_DENIED; }

// Gives temporary the attributes of like and its access list, read from
// likeHandle, before it is handed on: its data then goes to the disk with
// them.
void Prepare(TTemporaryFile& temporary, HANDLE likeHandle, const TFileState* like, const AnsiString& shown)
{
    if (likeHandle) CopySecurity(likeHandle, temporary.Handle(), shown);
    if (likeHandle && like) FileTraits::Keep(likeHandle, like->attributes, temporary, shown);
    if (const DWORD error = temporary.SetAttributes(like)) Fail("Cannot write", shown, error);
}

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
    // What held a copy's name, and whether that was a file (not a link).
    TFileState old;
    bool oldIsFile = false;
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
        // Written over only where it is the backup's own name.
        CheckEntryName(entry.Get(), FCopy->target, "Cannot create", shown);
        replaces = true;
        if (!StateOf(entry.Get(), FCopy->old)) Fail("Cannot create", shown, ::GetLastError());
        // A link there is only a name to replace; what it leads to is not ours.
        if (!IsLink(FCopy->old)) {
            RegularState(entry.Get(), "Cannot create", shown);
            isFile = true;
            FCopy->oldIsFile = true;
        }
    } else if (const DWORD error = ::GetLastError(); error != ERROR_FILE_NOT_FOUND) {
        Fail("Cannot create", shown, error);
    }
    lock.unlock();
    FCopy->dry = FDirectory.IsDryRun();
    if (FCopy->dry) return replaces;
    auto temporary = std::make_unique<TTemporaryFile>(FDirectory.FinalPath(), Encrypted(FState));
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
    // Keyed by the file it replaces too, so that no later file of the run
    // opens that file (under another name or another case) while the
    // backup's move waits.
    if (copy->oldIsFile) save.replaces = KeyOf(copy->old);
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
    auto temporary = std::make_unique<TTemporaryFile>(file.path.substr(0, slash), Encrypted(FState));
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
