#include "files/RecordFile.h"

#include "files/UndoFolder.h"
#include "text/Exception.h"

// Windows keeps no undo records yet (see UndoFolder::Kept).
struct TRecordFile::THandle {};

TRecordFile::TRecordFile(const TDirectory& folder, const AnsiString&) : FFolder(folder)
{
    throw Exception(UndoFolder::NotKept);
}

TRecordFile::~TRecordFile() = default;

void TRecordFile::Append(const AnsiString&) {}

void TRecordFile::Flush() {}
