// What a file of the run does alike on every system: a whole copy or
// replacement is the one-piece case of the streamed ones.
#include "files/SourceFile.h"

bool TSourceFile::SaveCopy(const AnsiString& copyName, std::string_view data) const
{
    const bool replaces = BeginCopy(copyName);
    AppendCopy(data);
    EndCopy();
    return replaces;
}

void TSourceFile::Replace(const AnsiString& name, std::string_view data) const
{
    BeginReplace(name);
    AppendReplacement(data);
    EndReplace();
}

void TSourceFile::SaveNew(const TDirectory& directory, const AnsiString& name, std::string_view data,
                          std::uint32_t mode)
{
    SaveNew(
        directory, name, [data](const std::function<void(std::string_view)>& add) { add(data); }, mode);
}
