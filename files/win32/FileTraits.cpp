/*
 * Carries over to a temporary what the old file has besides its main content. Keep goes through
 * encryption, compression, owner and named streams in that order, calling the functions in Calls,
 * which are the System ones here unless replaced. The first step that fails ends the work through
 * Refuse, and what earlier steps did stays on the temporary. Encryption is only checked, so the
 * temporary must have it before Keep is called.
 */
#include "files/win32/FileTraits.h"

#include "files/win32/Handle.h"
#include "files/win32/LongPath.h"
#include "files/win32/SourceFileParts.h"
#include "files/win32/SystemReason.h"
#include "files/win32/TemporaryFile.h"

#include <aclapi.h>
#include <string_view>
#include <windows.h>
#include <winioctl.h>

namespace FileTraits {

namespace {

constexpr auto StreamInfo = static_cast<FILE_INFO_BY_HANDLE_CLASS>(7); // FileStreamInfo

// The record FileStreamInfo gives for each stream.
struct TStreamRecord {
    DWORD next;
    DWORD nameLength;
    LARGE_INTEGER size;
    LARGE_INTEGER allocation;
    // The name runs on past this one element for nameLength bytes; its end is told by that length,
    // not by a null.
    WCHAR name[1];
};

bool SystemStreams(void* handle, std::vector<std::wstring>& names)
{
    std::vector<unsigned char> buffer(std::size_t{64} << 10);
    if (!::GetFileInformationByHandleEx(handle, StreamInfo, buffer.data(), static_cast<DWORD>(buffer.size()))) {
        const DWORD error = ::GetLastError();
        // A file system without streams (FAT, wine) has none to keep.
        return error == ERROR_HANDLE_EOF || error == ERROR_INVALID_PARAMETER || error == ERROR_INVALID_FUNCTION ||
               error == ERROR_NOT_SUPPORTED;
    }
    for (std::size_t at = 0;;) {
        const auto* record = reinterpret_cast<const TStreamRecord*>(buffer.data() + at);
        // The length counts bytes: ":mark:$DATA" has 22, which makes 11 characters. The name
        // "::$DATA" is the file's main content, so it is left out.
        const std::wstring_view name(record->name, record->nameLength / sizeof(wchar_t));
        if (!name.empty() && name != L"::$DATA") names.emplace_back(name);
        if (record->next == 0) return true;
        // The offset counts from the start of this record, not from the start of the buffer.
        at += record->next;
    }
}

unsigned long SystemCopyStream(const std::wstring& from, const std::wstring& to)
{
    const THandle source(::CreateFileW(from.c_str(), GENERIC_READ, SourceFileParts::ShareAll, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!source.Valid()) return ::GetLastError();
    const THandle target(::CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!target.Valid()) return ::GetLastError();
    std::vector<char> buffer(std::size_t{1} << 16);
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(source.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
            return ::GetLastError();
        // A read of nothing marks the end: a stream of 150000 bytes comes as 65536, 65536 and
        // 18928, then 0. An empty stream is still created at the target.
        if (got == 0) break;
        DWORD written = 0;
        if (!::WriteFile(target.Get(), buffer.data(), got, &written, nullptr)) return ::GetLastError();
        if (written != got) return ERROR_WRITE_FAULT;
    }
    // An error in writing cached data may surface as late as this, so success is told only after
    // the flush.
    return ::FlushFileBuffers(target.Get()) ? 0 : ::GetLastError();
}

unsigned long SystemCompress(void* handle)
{
    USHORT format = COMPRESSION_FORMAT_DEFAULT;
    // DeviceIoControl must have a place for the count when no OVERLAPPED is given, even though no
    // output is asked for.
    DWORD got = 0;
    return ::DeviceIoControl(handle, FSCTL_SET_COMPRESSION, &format, sizeof format, nullptr, 0, &got, nullptr)
               ? 0
               : ::GetLastError();
}

bool SystemEncrypted(void* handle)
{
    BY_HANDLE_FILE_INFORMATION info;
    // A failed query reads as not encrypted, which makes Keep refuse the save.
    return ::GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_ENCRYPTED);
}

unsigned long SystemOwner(void* from, void* to)
{
    // Both owners point into their descriptors, so these are freed only after the last use.
    // LocalFree accepts the null that a failed query leaves.
    PSID owner = nullptr;
    PSID current = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PSECURITY_DESCRIPTOR currentDescriptor = nullptr;
    DWORD error = ::GetSecurityInfo(from, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                                    &descriptor);
    if (error == ERROR_SUCCESS)
        error = ::GetSecurityInfo(to, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &current, nullptr, nullptr, nullptr,
                                  &currentDescriptor);
    // Set only where it is another than the one the new file got.
    if (error == ERROR_SUCCESS && owner && current && !::EqualSid(owner, current))
        error = ::SetSecurityInfo(to, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, owner, nullptr, nullptr, nullptr);
    ::LocalFree(descriptor);
    ::LocalFree(currentDescriptor);
    return error;
}

[[noreturn]] void Refuse(const AnsiString& shown, const char* what, unsigned long error)
{
    SourceFileParts::Fail("Cannot write", shown,
                          (AnsiString("Cannot keep its ") + what + ": " + SystemReason(error)).c_str());
}

} // namespace

// The functions fill TCalls by position. Those for compress and encrypted convert to each other's
// type, so swapping them would still compile.
TCalls SystemCalls() { return {SystemStreams, SystemCopyStream, SystemCompress, SystemEncrypted, SystemOwner}; }

TCalls Calls = SystemCalls();

void Keep(void* from, unsigned long attributes, TTemporaryFile& temporary, const AnsiString& shown)
{
    if ((attributes & FILE_ATTRIBUTE_ENCRYPTED) && !Calls.encrypted(temporary.Handle()))
        Refuse(shown, "encryption", ERROR_ENCRYPTION_FAILED);
    if (attributes & FILE_ATTRIBUTE_COMPRESSED)
        if (const unsigned long error = Calls.compress(temporary.Handle())) Refuse(shown, "compression", error);
    if (const unsigned long error = Calls.owner(from, temporary.Handle())) Refuse(shown, "owner", error);
    std::vector<std::wstring> streams;
    if (!Calls.streams(from, streams)) Refuse(shown, "named streams", ::GetLastError());
    if (streams.empty()) return;
    std::wstring source;
    // Streams are opened by path, so the path is asked of the handle: \\?\C:\d\a.txt and
    // ":mark:$DATA" join to \\?\C:\d\a.txt:mark:$DATA.
    if (!::FinalPath(from, source)) Refuse(shown, "named streams", ::GetLastError());
    for (const std::wstring& stream : streams) {
        // ":name:$DATA", as the system names it after the file's path.
        if (const unsigned long error = Calls.copyStream(source + stream, temporary.Path() + stream))
            Refuse(shown, "named streams", error);
    }
}

} // namespace FileTraits
