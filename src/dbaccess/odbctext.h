#pragma once
#include <QString>

#include <sql.h>
#include <sqlucode.h>

// Texts to and from the wide ODBC functions: SQLWCHAR is 16-bit UTF-16 under
// unixODBC, the same units as QString.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "SQLWCHAR must be 16 bits");

namespace odbctext {

// A null-terminated wide buffer read up to its terminator, at most `maxLength` characters.
inline QString FromWide(const SQLWCHAR *buffer, qsizetype maxLength)
{
    qsizetype n = 0;
    while (n < maxLength && buffer[n] != 0)
        ++n;
    return QString(reinterpret_cast<const QChar *>(buffer), n);
}

// A pointer to the null-terminated UTF-16 text of `text`, for input arguments.
// Valid while `text` lives and is not changed.
inline SQLWCHAR *Wide(const QString &text)
{
    return const_cast<SQLWCHAR *>(reinterpret_cast<const SQLWCHAR *>(text.utf16()));
}

} // namespace odbctext
