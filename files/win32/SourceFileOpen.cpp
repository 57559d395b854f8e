// Opening a file of the run and reading it: its name resolved, a link
// followed only where it may be, read whole or in pieces, checked to be as it
// was when opened.
#include "files/SourceFile.h"

#include "text/ByteSearch.h"
#include "files/CommitQueue.h"
#include "text/Exception.h"
#include "text/FileError.h"
#include "files/SaveSeam.h"
#include "text/SysUtils.h"
#include "files/win32/EntryName.h"
#include "files/win32/LongPath.h"
#include "files/win32/SourceFileParts.h"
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

namespace SourceFileParts {

[[noreturn]] void Fail(const char* what, const AnsiString& shown, DWORD error)
{
    throw Exception(Win32FileError(what, shown, error));
}

[[noreturn]] void Fail(const char* what, const AnsiString& shown, const char* reason)
{
    throw Exception(FileError(what, shown, reason));
}

// Opens path to look at what stands there (a link itself, not what it leads
// to), without reading or writing it and without blocking anyone.
THandle OpenEntry(const std::wstring& path)
{
    return THandle(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

void CheckEntryName(HANDLE entry, const std::wstring& path, const char* what, const AnsiString& shown)
{
    std::wstring other;
    if (!EntryName::IsEntryOf(entry, path, other)) Fail(what, shown, EntryName::ShortNameReason(other).c_str());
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

// Whether the whole path path names an entry of directory itself.
bool InDirectory(const TDirectory& directory, const std::wstring& path)
{
    std::wstring_view whole = directory.FinalPath();
    if (whole.ends_with(L'\\')) whole.remove_suffix(1);
    const std::size_t slash = path.find_last_of(L'\\');
    return slash != std::wstring::npos && EntryName::Same(std::wstring_view(path).substr(0, slash), whole);
}

TResolved Resolve(const TDirectory& directory, const AnsiString& name, const char* what, const AnsiString& shown)
{
    TResolved found;
    found.path = PathOf(directory, name, what);
    const THandle entry = OpenEntry(found.path);
    if (!entry.Valid()) Fail(what, shown, ::GetLastError());
    CheckEntryName(entry.Get(), found.path, what, shown);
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
            if (named.Valid() && StateOf(named.Get(), there) && !IsLink(there) && SameFile(there, found.state)) {
                // Only to a file of the run's directory: wine shows the owner
                // of the file a host link leads to, never the link's, so one
                // that leads out of it may be anyone's.
                if (!InDirectory(directory, final)) Fail(what, shown, LinkOutOfDirectory);
                found.path = std::move(final);
            }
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

} // namespace SourceFileParts

using namespace SourceFileParts;

std::size_t SourcePieceSize = std::size_t{1} << 20;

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

void TSourceFile::Release()
{
    // Its handle was closed once it was read.
    FRead.reset();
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
