#include "undo/RecordFile.h"

#include "files/win32/Handle.h"
#include "files/win32/SystemReason.h"
#include "text/Exception.h"
#include "text/FileError.h"
#include "undo/UndoFolder.h"
#include "undo/UndoSeam.h"

#include <algorithm>
#include <windows.h>

struct TRecordFile::THandle {
    ::THandle file;
    // Where the file ends: the start of the next append.
    ULONGLONG size = 0;
};

TRecordFile::TRecordFile(const TDirectory& folder, const AnsiString& name)
    : FFolder(folder), FShown(UndoFolder::Join(folder.Path(), name)), FHandle(std::make_unique<THandle>())
{
    // Written only at its end, and by nobody else: the store's folder gives
    // it the user's own access list.
    FHandle->file = ::THandle(::CreateFileW(PathOf(folder, name, "Cannot create").c_str(), GENERIC_WRITE | SYNCHRONIZE,
                                            FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!FHandle->file.Valid()) throw Exception(Win32FileError("Cannot create", FShown, ::GetLastError()));
    if (const int error = AtUndoStep(TUndoStep::Create, FShown)) throw Exception(FileError("Cannot create", FShown, error));
}

TRecordFile::~TRecordFile() = default;

void TRecordFile::Append(const AnsiString& text)
{
    // A fault made to happen writes half of the text first, as a short write.
    const int injected = AtUndoStep(TUndoStep::Append, FShown);
    const std::size_t size = injected ? text.size() / 2 : text.size();
    for (std::size_t done = 0; done < size || injected;) {
        DWORD written = 0;
        bool ok = false;
        if (done < size) {
            const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
            const ULONGLONG at = FHandle->size + done;
            OVERLAPPED where{};
            where.Offset = static_cast<DWORD>(at);
            where.OffsetHigh = static_cast<DWORD>(at >> 32);
            ok = ::WriteFile(FHandle->file.Get(), text.data() + done, piece, &written, &where);
        }
        if (!ok || written == 0) {
            // A line written in part would run into the next one.
            const DWORD error = ok || done >= size ? ERROR_WRITE_FAULT : ::GetLastError();
            CutTo(FHandle->size);
            if (injected) throw Exception(FileError("Cannot write", FShown, injected));
            throw Exception(Win32FileError("Cannot write", FShown, error));
        }
        done += written;
    }
    FHandle->size += text.size();
}

std::uint64_t TRecordFile::Size() const { return FHandle->size; }

void TRecordFile::CutTo(std::uint64_t size) noexcept
{
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    ::SetFileInformationByHandle(FHandle->file.Get(), FileEndOfFileInfo, &end, sizeof end);
    FHandle->size = size;
}

void TRecordFile::Flush()
{
    if (const int error = AtUndoStep(TUndoStep::Flush, FShown)) throw Exception(FileError("Cannot write", FShown, error));
    // The file's data and its own metadata; the folder's new names (the
    // record's and the kept files') are in the file system's journal as they
    // are made, as the saves' renames go through to the disk.
    if (!::FlushFileBuffers(FHandle->file.Get()))
        throw Exception(Win32FileError("Cannot write", FShown, ::GetLastError()));
}
