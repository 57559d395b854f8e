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
    // The name as the volume holds it; the final path's last part where the
    // file system does not tell it so.
    std::vector<unsigned char> buffer(sizeof(FILE_NAME_INFO) + 32768 * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer.data());
    if (::GetFileInformationByHandleEx(handle, FileNameInfo, info, static_cast<DWORD>(buffer.size()))) {
        name = LastPart(std::wstring_view(info->FileName, info->FileNameLength / sizeof(wchar_t)));
        if (!name.empty()) return true;
    }
    std::wstring final(32768, L'\0');
    const DWORD length = ::GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_NONE);
    if (length == 0 || length >= final.size()) return false;
    final.resize(length);
    name = LastPart(final);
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
    other = std::move(name);
    return false;
}

AnsiString ShortNameReason(const std::wstring& longName)
{
    return "it is the short name of \"" + ToUtf8(longName) + "\", another file";
}

} // namespace EntryName
