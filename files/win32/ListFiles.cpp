#include "files/ListFiles.h"

#include "text/Exception.h"
#include "text/FileMask.h"
#include "files/win32/FileState.h"
#include "files/win32/Handle.h"
#include "files/win32/LongPath.h"
#include "files/win32/SystemReason.h"
#include "text/win32/Utf16.h"

#include <algorithm>
#include <utility>
#include <windows.h>

namespace {

// Closes a search handle when it goes out of scope.
class TFindHandle {
public:
    explicit TFindHandle(HANDLE find) : FFind(find) {}
    TFindHandle(const TFindHandle&) = delete;
    TFindHandle& operator=(const TFindHandle&) = delete;
    ~TFindHandle()
    {
        if (FFind != INVALID_HANDLE_VALUE) ::FindClose(FFind);
    }
    HANDLE Get() const { return FFind; }

private:
    HANDLE FFind;
};

AnsiString ListError(const AnsiString& directory, DWORD error)
{
    return "Cannot list directory \"" + directory + "\": " + SystemReason(error);
}

// Whether the entry found in directory is a directory (wanted) or a file (not
// wanted), following a link; a link that leads nowhere is neither.
bool IsOfType(const std::wstring& directory, const WIN32_FIND_DATAW& found, bool wanted)
{
    const bool isDirectory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool isLink =
        (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(found.dwReserved0);
    if (!isLink) return isDirectory == wanted && !(found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE);
    const THandle target(::CreateFileW((directory + L'\\' + found.cFileName).c_str(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    TFileState state;
    return target.Valid() && StateOf(target.Get(), state) &&
           ((state.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == wanted;
}

// Hands take the names in directory (whole, \\?\ form), hidden ones (a
// leading dot or the hidden attribute) left out, that accept takes and that
// are directories or not as wanted, until take returns false. Matched by our
// own rules on the long name only, never on the 8.3 name that the system's
// own patterns also try.
template <typename Accept, typename Take>
void EachName(std::wstring directory, const AnsiString& shown, bool directories, const Accept& accept, const Take& take)
{
    if (directory.ends_with(L'\\')) directory.pop_back();
    WIN32_FIND_DATAW found;
    const TFindHandle find(::FindFirstFileExW((directory + L"\\*").c_str(), FindExInfoBasic, &found,
                                              FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (find.Get() == INVALID_HANDLE_VALUE) {
        // A root directory has no "." entry, so an empty one has none at all.
        if (::GetLastError() == ERROR_FILE_NOT_FOUND) return;
        throw Exception(ListError(shown, ::GetLastError()));
    }
    do {
        if (found.cFileName[0] == L'.' || (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)) continue;
        const AnsiString name = ToUtf8(found.cFileName);
        if (!accept(name) || !IsOfType(directory, found, directories)) continue;
        if (!take(name)) return;
    } while (::FindNextFileW(find.Get(), &found));
    if (::GetLastError() != ERROR_NO_MORE_FILES) throw Exception(ListError(shown, ::GetLastError()));
}

// The same names, sorted by name without regard to case.
template <typename Accept>
std::vector<AnsiString> ListNames(const std::wstring& directory, const AnsiString& shown, bool directories,
                                  const Accept& accept)
{
    std::vector<std::pair<std::string, AnsiString>> names;
    EachName(directory, shown, directories, accept, [&names](const AnsiString& name) {
        names.emplace_back(SortKey(name), name);
        return true;
    });
    std::sort(names.begin(), names.end());
    std::vector<AnsiString> sorted;
    sorted.reserve(names.size());
    for (auto& item : names) sorted.push_back(std::move(item.second));
    return sorted;
}

std::wstring Whole(const AnsiString& directory)
{
    std::wstring whole;
    if (!LongPath(directory, whole)) throw Exception(ListError(directory, ::GetLastError()));
    return whole;
}

} // namespace

std::vector<AnsiString> ListFiles(const AnsiString& directory, const AnsiString& mask)
{
    const TFileMask fileMask(mask);
    return ListNames(Whole(directory), directory, false,
                     [&fileMask](const AnsiString& name) { return fileMask.Matches(name); });
}

std::vector<AnsiString> ListFiles(const TDirectory& directory, const AnsiString& mask)
{
    const TFileMask fileMask(mask);
    return ListNames(directory.FinalPath(), directory.Path(), false,
                     [&fileMask](const AnsiString& name) { return fileMask.Matches(name); });
}

void EachFile(const TDirectory& directory, const AnsiString& mask, const std::function<bool(std::string_view)>& take)
{
    const TFileMask fileMask(mask);
    EachName(
        directory.FinalPath(), directory.Path(), false,
        [&fileMask](const AnsiString& name) { return fileMask.Matches(name); },
        [&take](const AnsiString& name) { return take(name); });
}

std::vector<AnsiString> ListSubdirectories(const AnsiString& directory)
{
    return ListNames(Whole(directory), directory, true, [](const AnsiString&) { return true; });
}

std::vector<TSubdirectory> ListSubdirectories(const TDirectory& directory)
{
    std::wstring whole = directory.FinalPath();
    if (whole.ends_with(L'\\')) whole.pop_back();
    std::vector<std::pair<std::string, TSubdirectory>> found;
    // The entry's attributes as listed say whether it is a junction or a
    // link; its identity is checked once it is opened (the walk holds the
    // directories above it, which nobody can rename meanwhile).
    EachName(
        whole, directory.Path(), true, [](const AnsiString&) { return true; },
        [&](const AnsiString& name) {
            TSubdirectory sub{name, {}};
            std::wstring wide;
            ToUtf16(name, wide);
            const DWORD attributes = ::GetFileAttributesW((whole + L'\\' + wide).c_str());
            sub.link = attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
            found.emplace_back(SortKey(name), std::move(sub));
            return true;
        });
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TSubdirectory> sorted;
    sorted.reserve(found.size());
    for (auto& item : found) sorted.push_back(std::move(item.second));
    return sorted;
}
