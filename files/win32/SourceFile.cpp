#include "files/SourceFile.h"

#include "text/ByteSearch.h"
#include "files/CommitQueue.h"
#include "text/Exception.h"
#include "text/FileError.h"
#include "files/SaveSeam.h"
#include "text/SysUtils.h"
#include "files/win32/LongPath.h"
#include "files/win32/SystemReason.h"
#include "files/win32/TemporaryFile.h"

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
#include <vector>
#include <windows.h>
#include <winioctl.h>

namespace {

const char* const ChangedSinceRead = "The file changed since it was read";
const char* const ChangedWhileRead = "The file changed while it was read";
const char* const IsADirectory = "Is a directory";
const char* const NotRegular = "Not a regular file";
const char* const StrangersLink = "Not following a link owned by another user";
const char* const TooLarge = "File too large";

[[noreturn]] void Fail(const char* what, const AnsiString& shown, DWORD error)
{
    throw Exception(Win32FileError(what, shown, error));
}

[[noreturn]] void Fail(const char* what, const AnsiString& shown, const char* reason)
{
    throw Exception(FileError(what, shown, reason));
}

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens path to look at what stands there (a link itself, not what it leads
// to), without reading or writing it and without blocking anyone.
THandle OpenEntry(const std::wstring& path)
{
    return THandle(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// The state of the file that handle is open on, which must be a file on a disk.
TFileState RegularState(HANDLE handle, const char* what, const AnsiString& shown)
{
    TFileState state;
    if (!StateOf(handle, state)) Fail(what, shown, ::GetLastError());
    if (IsDirectory(state)) Fail(what, shown, IsADirectory);
    if (::GetFileType(handle) != FILE_TYPE_DISK) Fail(what, shown, NotRegular);
    return state;
}

// The SIDs whose links are followed besides the directory owner's: the
// user's own, and the owner that the user's new files get (the
// Administrators group for an elevated administrator).
const std::vector<std::vector<unsigned char>>& OwnSids()
{
    static const std::vector<std::vector<unsigned char>> sids = [] {
        std::vector<std::vector<unsigned char>> found;
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return found;
        for (const TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
            DWORD size = 0;
            ::GetTokenInformation(token, kind, nullptr, 0, &size);
            std::vector<unsigned char> buffer(size);
            if (size == 0 || !::GetTokenInformation(token, kind, buffer.data(), size, &size)) continue;
            // Both records start with the SID's address.
            const PSID sid = *reinterpret_cast<PSID*>(buffer.data());
            const auto* bytes = static_cast<const unsigned char*>(sid);
            found.emplace_back(bytes, bytes + ::GetLengthSid(sid));
        }
        ::CloseHandle(token);
        return found;
    }();
    return sids;
}

// Whether the link at path belongs to the user running or to the
// directory's owner: in a directory that others may write, a stranger's
// link could lead anywhere.
bool MayFollow(const TDirectory& directory, const std::wstring& path)
{
    const THandle entry(::CreateFileW(path.c_str(), READ_CONTROL, ShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!entry.Valid() || ::GetSecurityInfo(entry.Get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                            nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    bool may = owner && directory.OwnedBy(owner);
    for (const std::vector<unsigned char>& sid : OwnSids())
        may = may || (owner && ::EqualSid(owner, const_cast<unsigned char*>(sid.data())));
    ::LocalFree(descriptor);
    return may;
}

// The regular file that a name of the run's directory stands for: its state
// and its final path, which for a link is that of the file it leads to.
struct TResolved {
    TFileState state;
    std::wstring path;
};

TResolved Resolve(const TDirectory& directory, const AnsiString& name, const char* what, const AnsiString& shown)
{
    TResolved found;
    found.path = PathOf(directory, name, what);
    const THandle entry = OpenEntry(found.path);
    if (!entry.Valid()) Fail(what, shown, ::GetLastError());
    TFileState state;
    if (!StateOf(entry.Get(), state)) Fail(what, shown, ::GetLastError());
    if (!IsLink(state)) {
        found.state = RegularState(entry.Get(), what, shown);
        // Its own name as the system spells it (long, not 8.3; in the case it
        // has on the disk). Under wine a link of the host is no reparse point
        // but shows here as the path of the file it leads to, which then is
        // rewritten in its place while the link stays. Taken only where it
        // names this very file: wine trims a final dot or space there, and
        // tells nothing beyond MAX_PATH.
        std::wstring final;
        if (::FinalPath(entry.Get(), final) && final != found.path) {
            const THandle named = OpenEntry(final);
            TFileState there;
            if (named.Valid() && StateOf(named.Get(), there) && !IsLink(there) && SameFile(there, found.state))
                found.path = std::move(final);
        }
        return found;
    }
    if (!MayFollow(directory, found.path)) Fail(what, shown, StrangersLink);
    // The file the link leads to, through every link on the way.
    const THandle target(::CreateFileW(found.path.c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!target.Valid()) Fail(what, shown, ::GetLastError());
    found.state = RegularState(target.Get(), what, shown);
    if (!::FinalPath(target.Get(), found.path)) Fail(what, shown, ::GetLastError());
    return found;
}

// Whether the resolved file still stands at its path, unchanged since like.
bool StillHolds(const TResolved& file, const TFileState& like)
{
    const THandle entry = OpenEntry(file.path);
    TFileState now;
    return entry.Valid() && StateOf(entry.Get(), now) && !IsLink(now) && Unchanged(now, like);
}

// How to open the content of the file like: not through a link planted in
// its place meanwhile, unless it is a reparse point of its own (a file that
// a filter serves, deduplicated or in the cloud), whose content only its
// filter gives. A link planted there instead is then found by its identity.
DWORD OwnContent(const TFileState& like)
{
    return like.attributes & FILE_ATTRIBUTE_REPARSE_POINT ? 0 : FILE_FLAG_OPEN_REPARSE_POINT;
}

// Opens the resolved file to be read, telling its state: others may go on
// reading it, or rename it, but not write it while the handle is open; one
// that writes it already makes this open fail.
THandle OpenToRead(const TResolved& file, TFileState& state, const AnsiString& shown)
{
    THandle handle(::CreateFileW(file.path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, OwnContent(file.state) | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!handle.Valid()) Fail("Cannot open", shown, ::GetLastError());
    state = RegularState(handle.Get(), "Cannot open", shown);
    if (!SameFile(state, file.state)) Fail("Cannot open", shown, ChangedSinceRead);
    return handle;
}

// Opens the file at path itself (never through a link) as OpenToRead opens
// a file, for a read ahead of its turn and for taking it up at its turn.
THandle OpenOwn(const std::wstring& path)
{
    return THandle(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

// Whether the volume of the file open as handle keeps last write times to
// 100 ns, so that a write between a read ahead and its turn shows: FAT keeps
// them to 2 s, exFAT to 10 ms.
bool KeepsFineTimes(HANDLE handle)
{
    wchar_t system[MAX_PATH + 1] = {};
    if (!::GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, nullptr, system, MAX_PATH + 1))
        return false;
    const std::wstring_view name(system);
    return name == L"NTFS" || name == L"ReFS";
}

// Whether a and b tell the same file with the same content, attributes and
// creation time, which a rewrite keeps.
bool SameState(const TFileState& a, const TFileState& b)
{
    return Unchanged(a, b) && a.attributes == b.attributes && a.creation == b.creation;
}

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
            Fail("Cannot write", shown, ReplaceError(target, error));
        }
        AtSaveStep(TSaveStep::Renamed, shown);
        directory.NoteChange();
    }

    DWORD FFlushError = 0;
};

} // namespace

std::size_t SourcePieceSize = std::size_t{1} << 20;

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

TSourceFile::TSourceFile(const TDirectory& directory, const AnsiString& name)
    : FDirectory(directory), FShown(directory.Shown(name))
{
    // What is pending under this name, or for this very file, must be in
    // place first: the run reads what one file at a time would have left,
    // and a file held open here could not take its new content.
    if (directory.Pending(name)) directory.Settle();
    std::shared_lock lock(directory.OpenLock());
    TResolved file = Resolve(directory, name, "Cannot open", FShown);
    if (const TFileKey key = KeyOf(file.state); directory.Pending(name, &key)) {
        lock.unlock();
        directory.Settle();
        lock.lock();
        file = Resolve(directory, name, "Cannot open", FShown);
    }
    FHandle = OpenToRead(file, FState, FShown);
}

TSourceFile::TSourceFile(const TDirectory& directory, const AnsiString& name, TAhead)
    : FDirectory(directory), FShown(directory.Shown(name))
{
}

TSourceFile::~TSourceFile() = default;

std::unique_ptr<TSourceFile> TSourceFile::ReadAhead(const TDirectory& directory, const AnsiString& name,
                                                    std::size_t largest)
{
    try {
        // Before the file, which goes first: no save's move may meet the
        // handle open here.
        const std::shared_lock lock(directory.OpenLock());
        std::unique_ptr<TSourceFile> file(new TSourceFile(directory, name, TAhead{}));
        file->FHandle = OpenOwn(PathOf(directory, name, "Cannot open"));
        const HANDLE handle = file->FHandle.Get();
        TFileState& state = file->FState;
        // A link, a file that a filter serves or a directory is left to the
        // turn, as is a file on a volume whose times would not show a write.
        if (!file->FHandle.Valid() || !StateOf(handle, state) ||
            (state.attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
            ::GetFileType(handle) != FILE_TYPE_DISK || state.size > largest || !KeepsFineTimes(handle))
            return nullptr;
        const auto size = static_cast<std::size_t>(state.size);
        file->FRead = std::make_shared_for_overwrite<char[]>(size);
        file->ReadInto(file->FRead.get(), size);
        // Closed at once: a save of the run may replace the file before its
        // turn, which a handle open here would keep from taking the name.
        file->FHandle.Close();
        return file;
    } catch (...) {
        return nullptr;
    }
}

bool TSourceFile::StillCurrent(const AnsiString& name) const
{
    const TFileKey key = KeyOf(FState);
    if (FDirectory.Pending(name, &key)) return false;
    try {
        const std::shared_lock lock(FDirectory.OpenLock());
        // Held from here on, as the turn's own open holds it: nobody else
        // writes the file until its save lets it go.
        THandle handle = OpenOwn(PathOf(FDirectory, name, "Cannot open"));
        TFileState now;
        if (!handle.Valid() || !StateOf(handle.Get(), now) || !SameState(now, FState)) return false;
        FHandle = std::move(handle);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

std::size_t TSourceFile::Size() const { return static_cast<std::size_t>(FState.size); }

std::string_view TSourceFile::Ahead() const
{
    return FRead ? std::string_view(FRead.get(), static_cast<std::size_t>(FState.size)) : std::string_view();
}

AnsiString TSourceFile::ReadAll() const
{
    if (FRead) return AnsiString(FRead.get(), static_cast<std::size_t>(FState.size));
    if (FState.size > AnsiString().max_size()) Fail("Cannot read", FShown, TooLarge);
    AnsiString data(static_cast<std::size_t>(FState.size), '\0');
    ReadInto(data.data(), data.size());
    return data;
}

void TSourceFile::Read(const TPieceReader& piece) const
{
    if (FState.size > AnsiString().max_size()) Fail("Cannot read", FShown, TooLarge);
    const auto size = static_cast<std::size_t>(FState.size);
    if (!FRead && size <= SourcePieceSize) {
        std::shared_ptr<char[]> buffer = std::make_shared_for_overwrite<char[]>(size);
        ReadInto(buffer.get(), size);
        FRead = std::move(buffer);
    }
    if (FRead) {
        const std::string_view held(FRead.get(), size);
        std::size_t at = 0;
        do {
            if (!piece(held.substr(at, SourcePieceSize))) return;
            at += SourcePieceSize;
        } while (at < size);
        return;
    }
    // One buffer for every read of the thread: fresh memory costs a fault a
    // page the first time it is touched. The handle lets nobody write the
    // file meanwhile.
    thread_local std::vector<char> buffer;
    buffer.resize(SourcePieceSize);
    for (std::uint64_t at = 0; at < FState.size;) {
        const DWORD wanted = static_cast<DWORD>(std::min<std::uint64_t>(SourcePieceSize, FState.size - at));
        DWORD got = 0;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        if (!::ReadFile(FHandle.Get(), buffer.data(), wanted, &got, &where) && ::GetLastError() != ERROR_HANDLE_EOF)
            Fail("Cannot read", FShown, ::GetLastError());
        if (got == 0) Fail("Cannot read", FShown, ChangedWhileRead);
        at += got;
        if (!piece(std::string_view(buffer.data(), got))) return;
    }
    TFileState after;
    if (!StateOf(FHandle.Get(), after)) Fail("Cannot read", FShown, ::GetLastError());
    if (!Unchanged(after, FState)) Fail("Cannot read", FShown, ChangedWhileRead);
}

bool TSourceFile::HasHole() const
{
    if (FRead || !(FState.attributes & FILE_ATTRIBUTE_SPARSE_FILE) || FState.size == 0) return false;
    // One range that covers the whole file: no hole. None, or more than one
    // (the system joins ranges that touch), leave one.
    FILE_ALLOCATED_RANGE_BUFFER query{};
    query.Length.QuadPart = static_cast<LONGLONG>(FState.size);
    FILE_ALLOCATED_RANGE_BUFFER range{};
    DWORD got = 0;
    if (!::DeviceIoControl(FHandle.Get(), FSCTL_QUERY_ALLOCATED_RANGES, &query, sizeof query, &range, sizeof range,
                           &got, nullptr))
        return ::GetLastError() == ERROR_MORE_DATA;
    return got < sizeof range || range.FileOffset.QuadPart != 0 ||
           static_cast<std::uint64_t>(range.Length.QuadPart) < FState.size;
}

bool TSourceFile::DataHolds(std::string_view pattern) const
{
    if (pattern.empty()) return false;
    const std::size_t kept = pattern.size() - 1;
    std::vector<char> buffer(std::max<std::size_t>(std::size_t{1} << 20, 2 * pattern.size()));
    FILE_ALLOCATED_RANGE_BUFFER query{};
    query.Length.QuadPart = static_cast<LONGLONG>(FState.size);
    for (;;) {
        FILE_ALLOCATED_RANGE_BUFFER ranges[64];
        DWORD got = 0;
        const bool all = ::DeviceIoControl(FHandle.Get(), FSCTL_QUERY_ALLOCATED_RANGES, &query, sizeof query, ranges,
                                           sizeof ranges, &got, nullptr);
        if (!all && ::GetLastError() != ERROR_MORE_DATA) Fail("Cannot read", FShown, ::GetLastError());
        const std::size_t count = got / sizeof ranges[0];
        for (std::size_t r = 0; r < count; ++r) {
            // A hole holds only NULs, so no occurrence goes across one.
            std::size_t held = 0;
            std::uint64_t at = static_cast<std::uint64_t>(ranges[r].FileOffset.QuadPart);
            const std::uint64_t end = at + static_cast<std::uint64_t>(ranges[r].Length.QuadPart);
            while (at < end) {
                OVERLAPPED where{};
                where.Offset = static_cast<DWORD>(at);
                where.OffsetHigh = static_cast<DWORD>(at >> 32);
                const DWORD wanted = static_cast<DWORD>(std::min<std::uint64_t>(buffer.size() - held, end - at));
                DWORD n = 0;
                if (!::ReadFile(FHandle.Get(), buffer.data() + held, wanted, &n, &where) &&
                    ::GetLastError() != ERROR_HANDLE_EOF)
                    Fail("Cannot read", FShown, ::GetLastError());
                if (n == 0) break;
                held += n;
                at += n;
                if (FindBytes(buffer.data(), held, pattern.data(), pattern.size())) return true;
                const std::size_t keep = std::min(kept, held);
                std::memmove(buffer.data(), buffer.data() + held - keep, keep);
                held = keep;
            }
        }
        if (all || count == 0) return false;
        // More ranges than fitted: ask again from the end of the last one.
        const LONGLONG next = ranges[count - 1].FileOffset.QuadPart + ranges[count - 1].Length.QuadPart;
        query.Length.QuadPart -= next - query.FileOffset.QuadPart;
        query.FileOffset.QuadPart = next;
    }
}

void TSourceFile::ReadInto(char* buffer, std::size_t size) const
{
    std::size_t used = 0;
    for (;;) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size - used, 1u << 30));
        DWORD got = 0;
        // One byte more than there should be, to find a file that grew.
        char probe;
        if (!::ReadFile(FHandle.Get(), piece ? buffer + used : &probe, piece ? piece : 1, &got, nullptr))
            Fail("Cannot read", FShown, ::GetLastError());
        if (got == 0) break;
        if (piece == 0) Fail("Cannot read", FShown, ChangedWhileRead);
        used += got;
    }
    TFileState after;
    if (!StateOf(FHandle.Get(), after)) Fail("Cannot read", FShown, ::GetLastError());
    if (used != size || !Unchanged(after, FState)) Fail("Cannot read", FShown, ChangedWhileRead);
}

bool TSourceFile::SaveCopy(const AnsiString& copyName, std::string_view data) const
{
    const bool replaces = BeginCopy(copyName);
    AppendCopy(data);
    EndCopy();
    return replaces;
}

bool TSourceFile::BeginCopy(const AnsiString& copyName) const
{
    FCopy = std::make_unique<TStreamedSave>();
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
    const std::unique_ptr<TStreamedSave> copy = std::move(FCopy);
    if (copy->dry) return;
    if (copy->inPlace) {
        // In place, at once: what is pending goes first, as it came first,
        // and nothing of the run may hold the file open meanwhile.
        FDirectory.Settle();
        const std::unique_lock lock(FDirectory.OpenLock());
        WriteInPlace(copy->target, copy->old, copy->content, copy->shown);
        return;
    }
    copy->WriteGathered();
    Prepare(*copy->temporary, FHandle.Get(), &FState, copy->shown);
    auto disk = std::make_unique<TWin32Save>();
    disk->isCopy = true;
    FDirectory.Save(copy->Handed(std::move(disk)));
    FCopyPending = true;
}

void TSourceFile::Replace(const AnsiString& name, std::string_view data) const
{
    BeginReplace(name);
    AppendReplacement(data);
    EndReplace();
}

void TSourceFile::BeginReplace(const AnsiString& name) const
{
    FReplacement = std::make_unique<TStreamedSave>();
    FReplacement->shown = FDirectory.Shown(name);
    FReplacement->runName = name;
    const AnsiString& shown = FReplacement->shown;
    const TResolved file = [&] {
        const std::shared_lock lock(FDirectory.OpenLock());
        return Resolve(FDirectory, name, "Cannot write", shown);
    }();
    if (!Unchanged(file.state, FState)) Fail("Cannot write", shown, ChangedSinceRead);
    if (file.state.attributes & FILE_ATTRIBUTE_READONLY) Fail("Cannot create", shown, ERROR_ACCESS_DENIED);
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

void TSourceFile::EndReplace() const
{
    const std::unique_ptr<TStreamedSave> replacement = std::move(FReplacement);
    if (replacement->dry) return;
    if (replacement->inPlace) {
        ReplaceInPlace(replacement->runName, replacement->content);
        return;
    }
    replacement->WriteGathered();
    Prepare(*replacement->temporary, FHandle.Get(), &FState, replacement->shown);
    auto disk = std::make_unique<TWin32Save>();
    disk->runName = replacement->runName;
    disk->replaces = FState;
    disk->source = std::move(FHandle);
    TPendingSave save = replacement->Handed(std::move(disk));
    save.replaces = KeyOf(FState);
    save.needsPrevious = FCopyPending;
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
    FHandle.Close();
    WriteInPlace(file.path, FState, data, shown);
}

void TSourceFile::SaveNew(const TDirectory& directory, const AnsiString& name, std::string_view data)
{
    const AnsiString shown = directory.Shown(name);
    const std::wstring path = PathOf(directory, name, "Cannot create");
    if (directory.IsDryRun()) return;
    auto disk = std::make_unique<TWin32Save>();
    disk->temporary = std::make_unique<TTemporaryFile>(directory.FinalPath());
    if (disk->temporary->Error() != 0) Fail("Cannot create", shown, disk->temporary->Error());
    if (const DWORD error = disk->temporary->Write(data)) Fail("Cannot write", shown, error);
    Prepare(*disk->temporary, nullptr, nullptr, shown);
    disk->target = path;
    disk->replace = false;
    TPendingSave save;
    save.disk = std::move(disk);
    save.shown = shown;
    save.runName = name;
    save.bytes = data.size();
    directory.Save(std::move(save));
}
