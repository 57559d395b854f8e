#include "files/win32/EntryName.h"

#include "text/win32/Utf16.h"

#include <vector>
#include <windows.h>

namespace EntryName {

bool Same(std::wstring_view a, std::wstring_view b)
{
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

bool Same(const AnsiString& a, const AnsiString& b)
{
    if (a == b) return true;
    std::wstring wideA;
    std::wstring wideB;
    return ToUtf16(a, wideA) && ToUtf16(b, wideB) && Same(std::wstring_view(wideA), std::wstring_view(wideB));
}

namespace {

std::wstring_view LastPart(std::wstring_view path)
{
    const std::size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
}

} // namespace

bool Of(void* handle, std::wstring& name)
{
    // The name normalized, as the volume holds it: long, whichever name the
    // file was opened by. Asked for each file the run opens, so a path of
    // usual length goes on the stack, a longer one is asked again with room
    // for it.
    constexpr DWORD Normalized = FILE_NAME_NORMALIZED | VOLUME_NAME_NONE;
    wchar_t small[1024];
    DWORD length = ::GetFinalPathNameByHandleW(handle, small, 1024, Normalized);
    if (length > 0 && length < 1024) {
        name = LastPart(std::wstring_view(small, length));
        return !name.empty();
    }
    if (length >= 1024) {
        std::wstring large(length + 1, L'\0');
        length = ::GetFinalPathNameByHandleW(handle, large.data(), static_cast<DWORD>(large.size()), Normalized);
        if (length > 0 && length < large.size()) {
            name = LastPart(std::wstring_view(large.data(), length));
            return !name.empty();
        }
    }
    // Where the system gives no final path, the name the file system tells.
    std::vector<unsigned char> buffer(sizeof(FILE_NAME_INFO) + 32768 * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer.data());
    if (!::GetFileInformationByHandleEx(handle, FileNameInfo, info, static_cast<DWORD>(buffer.size()))) return false;
    name = LastPart(std::wstring_view(info->FileName, info->FileNameLength / sizeof(wchar_t)));
    return !name.empty();
}

bool IsEntryOf(void* handle, const std::wstring& path, std::wstring& other)
{
    std::wstring name;
    if (!Of(handle, name)) return true;
    const std::wstring_view own = LastPart(path);
    if (Same(std::wstring_view(name), own)) return true;
    // Wine tells a name that ends in dots or spaces without them; a short
    // name never ends so.
    const std::size_t kept = own.find_last_not_of(L". ");
    if (kept != std::wstring_view::npos && kept + 1 < own.size() &&
        Same(std::wstring_view(name), own.substr(0, kept + 1)))
        return true;
    // Another name: it is that file's short name only where the file's short
    // name is the one opened. Anything else (under wine a link of the host
    // shows as the file it leads to) is for the caller's own checks.
    const std::size_t slash = path.find_last_of(L'\\');
    if (slash == std::wstring::npos) return true;
    const std::wstring found = path.substr(0, slash + 1) + name;
    std::wstring alias(found.size() + 1, L'\0');
    const DWORD length = ::GetShortPathNameW(found.c_str(), alias.data(), static_cast<DWORD>(alias.size()));
    if (length == 0 || length >= alias.size()) return true;
    alias.resize(length);
    if (!Same(LastPart(alias), own)) return true;
    other = std::move(name);
    return false;
}

AnsiString ShortNameReason(const std::wstring& longName)
{
    return "it is the short name of \"" + ToUtf8(longName) + "\", another file";
}

} // namespace EntryName
