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

// The length in characters of `text`, for the length argument that goes with
// Wide(text). Every wide text handed to the driver manager carries its length:
// with SQL_NTS, unixODBC (2.3.11) reads past the end of short texts while
// converting them.
inline SQLINTEGER WideLength(const QString &text)
{
    return static_cast<SQLINTEGER>(text.size());
}

// The same for the short length arguments (names, connection texts); a text
// too long for one goes as SQL_NTS, which the driver manager reads correctly
// at that size.
inline SQLSMALLINT WideShortLength(const QString &text)
{
    return text.size() <= 32767 ? static_cast<SQLSMALLINT>(text.size()) : static_cast<SQLSMALLINT>(SQL_NTS);
}

} // namespace odbctext
