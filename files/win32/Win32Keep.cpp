#include "files/win32/Win32Keep.h"

#include "files/KeepSeam.h"
#include "files/win32/FileState.h"
#include "files/win32/Handle.h"
#include "files/win32/SourceFileParts.h"
#include "text/Exception.h"
#include "text/FileError.h"
#include "text/Sha256.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

using namespace SourceFileParts;

namespace {

[[noreturn]] void FailKeep(const AnsiString& shown, DWORD error) { Fail("Cannot keep for undo", shown, error); }

// Writes all of data to the open file at its position.
void WriteAll(HANDLE handle, std::string_view data, const AnsiString& shown)
{
    while (!data.empty()) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(handle, data.data(), piece, &written, nullptr)) FailKeep(shown, ::GetLastError());
        if (written == 0) FailKeep(shown, ERROR_WRITE_FAULT);
        data.remove_prefix(written);
    }
}

// Reads the file open as from from its start in pieces, to its end or until
// stop, where given, says to stop.
template <typename TPiece>
void ReadAll(HANDLE from, const AnsiString& shown, TPiece piece, const std::function<bool()>& stop = {})
{
    std::string buffer(std::size_t{1} << 16, '\0');
    for (std::uint64_t at = 0;;) {
        if (stop && stop()) return;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD n = 0;
        if (!::ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &n, &where)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) return;
            Fail("Cannot keep for undo", shown, ::GetLastError());
        }
        if (n == 0) return;
        piece(std::string_view(buffer.data(), n));
        at += n;
    }
}

} // namespace

void AddBytes(HANDLE from, TSha256& digest, const AnsiString& shown, const std::function<bool()>& stop)
{
    ReadAll(from, shown, [&digest](std::string_view piece) { digest.Add(piece); }, stop);
}

AnsiString DigestOf(HANDLE from, const AnsiString& shown, const std::function<bool()>& stop)
{
    TSha256 digest;
    ReadAll(from, shown, [&digest](std::string_view piece) { digest.Add(piece); }, stop);
    return TSha256::Hex(digest.Finish());
}

namespace {

// Copies the file open as from into a new file at path, and flushes it; its
// digest. A copy cut short goes.
AnsiString CopyInto(HANDLE from, const std::wstring& path, const AnsiString& shown)
{
    THandle copy(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!copy.Valid()) Fail("Cannot keep for undo", shown, ::GetLastError());
    TSha256 digest;
    try {
        ReadAll(from, shown, [&](std::string_view piece) {
            digest.Add(piece);
            WriteAll(copy.Get(), piece, shown);
            if (const int error = AtKeepCopy(shown))
                throw Exception(FileError("Cannot keep for undo", shown, error));
        });
        if (!::FlushFileBuffers(copy.Get())) Fail("Cannot keep for undo", shown, ::GetLastError());
        if (const DWORD error = copy.Close()) Fail("Cannot keep for undo", shown, error);
    } catch (...) {
        copy.Close();
        ::DeleteFileW(path.c_str());
        throw;
    }
    return TSha256::Hex(digest.Finish());
}

} // namespace

TKeptName KeepName(HANDLE held, const std::wstring& path, HANDLE left, const TDirectory& store,
                   const AnsiString& keptName, const AnsiString& known, const AnsiString& shown)
{
    TKeptName kept;
    TFileState state;
    if (!left) kept.leaves = false;
    else if (!StateOf(left, state)) Fail("Cannot keep for undo", shown, ::GetLastError());
    else kept.left = KeyOf(state);
    if (path.empty()) return kept;
    THandle opened;
    if (!held) {
        // What the move will replace: a backup's old content, say.
        opened =
            THandle(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!opened.Valid()) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return kept;
            Fail("Cannot keep for undo", shown, error);
        }
        held = opened.Get();
    }
    if (!StateOf(held, state)) Fail("Cannot keep for undo", shown, ::GetLastError());
    if (IsLink(state) || IsDirectory(state) || ::GetFileType(held) != FILE_TYPE_DISK) {
        kept.was = TKeptName::TWas::Other;
        return kept;
    }
    kept.was = TKeptName::TWas::File;
    kept.original = KeyOf(state);
    kept.size = state.size;
    const std::wstring keptPath = PathOf(store, keptName, "Cannot keep for undo");
    // The link is made by name: it is kept only where it is the file held,
    // not one that another program put there since. A link is made on the
    // volume of its file, so the file id tells (the volume's serial number
    // would not: wine gives each drive its own, over one file system).
    // A file rewritten in place (held is what the save leaves) is copied: a
    // link would change with it.
    BY_HANDLE_FILE_INFORMATION info{};
    const bool alone = ::GetFileInformationByHandle(held, &info) && info.nNumberOfLinks == 1;
    if (held == left || !alone) {
    } else if (::CreateHardLinkW(keptPath.c_str(), path.c_str(), nullptr)) {
        THandle linked(::CreateFileW(keptPath.c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        TFileState link;
        if (linked.Valid() && StateOf(linked.Get(), link) && link.index == state.index &&
            link.indexHigh == state.indexHigh) {
            kept.digest = known.empty() ? DigestOf(held, shown) : known;
            return kept;
        }
        linked.Close();
        // Out of the way first: a removed name may stay until every handle on
        // its file is closed, and the copy takes it.
        const std::wstring wrong = keptPath + L".wrong";
        if (!::MoveFileExW(keptPath.c_str(), wrong.c_str(), MOVEFILE_REPLACE_EXISTING))
            Fail("Cannot keep for undo", shown, ::GetLastError());
        ::DeleteFileW(wrong.c_str());
    } else if (const DWORD error = ::GetLastError(); error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
        Fail("Cannot keep for undo", shown, error);
    }
    kept.digest = CopyInto(held, keptPath, shown);
    kept.copied = true;
    return kept;
}
