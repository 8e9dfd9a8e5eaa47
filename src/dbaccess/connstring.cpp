/*
 * Splits a connection string into attributes in one pass from left to right, and uses that to
 * leave out the passwords. Each attribute carries both its decoded parts and its raw slice: the
 * filter compares decoded keys but joins raw slices, so the quoting of what it keeps is not
 * rewritten. Malformed input is not rejected; it yields whatever attributes the scan finds.
 */
#include "dbaccess/connstring.h"

QList<TConnStringAttribute> ParseConnectionString(const QString &connectionString)
{
    QList<TConnStringAttribute> result;
    const QString &s = connectionString;
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype start = i;
        // The key runs to the first "=" or ";".
        while (i < n && s.at(i) != QLatin1Char('=') && s.at(i) != QLatin1Char(';'))
            ++i;
        TConnStringAttribute attribute;
        attribute.key = s.mid(start, i - start).trimmed();
        // A piece without "=" is kept as a key with an empty value.
        if (i < n && s.at(i) == QLatin1Char('=')) {
            ++i;
            // Blanks before a braced value do not count.
            qsizetype j = i;
            while (j < n && s.at(j) == QLatin1Char(' '))
                ++j;
            if (j < n && s.at(j) == QLatin1Char('{')) {
                i = j + 1;
                QString value;
                // Without a closing brace the value runs to the end of the string, later ";"
                // included.
                while (i < n) {
                    if (s.at(i) == QLatin1Char('}')) {
                        // Looks one character ahead: "{a}}b;c}" gives the value "a}b;c".
                        if (i + 1 < n && s.at(i + 1) == QLatin1Char('}')) {
                            value += QLatin1Char('}');
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    value += s.at(i);
                    ++i;
                }
                attribute.value = value;
                // Anything after the closing brace up to ";" belongs to this attribute.
                while (i < n && s.at(i) != QLatin1Char(';'))
                    ++i;
            } else {
                const qsizetype valueStart = i;
                while (i < n && s.at(i) != QLatin1Char(';'))
                    ++i;
                attribute.value = s.mid(valueStart, i - valueStart).trimmed();
            }
        }
        attribute.text = s.mid(start, i - start);
        if (i < n && s.at(i) == QLatin1Char(';'))
            ++i;
        // Empty pieces, as between the semicolons of "a=1;;b=2", are dropped.
        if (!attribute.text.trimmed().isEmpty())
            result.append(attribute);
    }
    return result;
}

QString ConnectionStringWithoutPassword(const QString &connectionString)
{
    QString out;
    for (const TConnStringAttribute &attribute : ParseConnectionString(connectionString)) {
        if (attribute.key.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0
            || attribute.key.compare(QLatin1String("PASSWORD"), Qt::CaseInsensitive) == 0)
            continue;
        // Every kept attribute gets a ";", the last one too: "DSN=a;PWD=b" becomes "DSN=a;".
        out += attribute.text;
        out += QLatin1Char(';');
    }
    return out;
}
