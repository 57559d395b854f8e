#include "widgets/DisplayName.h"

QString DisplayName(const AnsiString& bytes)
{
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
