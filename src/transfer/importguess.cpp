/*
 * Prepares the import of a text file: it guesses the file's layout and its column types from
 * samples, and creates or lists the tables that can receive the data. The kind, type and size that
 * GuessTargetColumn settles feed BuildImportCreateTable, whose statement CreateImportTable can
 * then run and look up in the catalog. GuessTextFormat stands apart and works on raw lines alone.
 * No state is kept between calls; the connection and the catalog collection belong to the caller.
 */
#include "transfer/importguess.h"

#include "app/debuglog.h"
#include "catalog/dbtable.h"
#include "catalog/dbtablecollection.h"
#include "dbaccess/catalogrecords.h"
#include "dbaccess/directdb.h"
#include "dbaccess/typeinfo.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <sql.h>
#include <sqlext.h>

#include <climits>
#include <cmath>

namespace {
// The pattern checks only the shape, so QDate has to refuse days such as 2023-02-30, and the time
// parts are range-checked by hand. "2024-02-29 23:59" passes; the same date with 24:00 does not.
bool IsDateText(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})([ T](\\d{2}):(\\d{2})(:(\\d{2})(\\.\\d{1,9})?)?)?$"));
    const auto m = form.match(text);
    if (!m.hasMatch() || !QDate::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd")).isValid())
        return false;
    if (m.captured(2).isEmpty())
        return true;
    // Without seconds group 6 is empty and toInt() gives 0, which passes.
    return m.captured(3).toInt() < 24 && m.captured(4).toInt() < 60 && m.captured(6).toInt() < 60;
}
} // namespace

// Only the winning sample is classified, and a tie keeps the earlier one. From "12", " 345 " and
// "abc" the second wins with three trimmed characters: the column becomes INTEGER with size 5,
// although "abc" is no number.
TTargetColumn GuessTargetColumn(const QString &name, const QStringList &samples)
{
    QString longest;
    for (const QString &s : samples)
        if (s.trimmed().size() > longest.trimmed().size())
            longest = s;
    TTargetColumn column;
    column.name = name;
    column.size = int(longest.size());
    const QString value = longest.trimmed();
    bool isNumber = false;
    const double number = value.toDouble(&isNumber);
    // Reached when there are no samples or all are blank; the size is then 0.
    if (value.isEmpty()) {
        column.kind = 0;
        column.sqlType = SQL_VARCHAR;
    } else if (isNumber && std::isfinite(number)) {
        column.kind = 1;
        const bool whole = !value.contains(QLatin1Char('.')) && !value.contains(QLatin1Char('e'), Qt::CaseInsensitive);
        // "3000000000" is whole but beyond 32 bits, and "1e3" has an exponent, so both become
        // DOUBLE.
        column.sqlType = whole && number >= INT_MIN && number <= INT_MAX ? SQL_INTEGER : SQL_DOUBLE;
    } else if (IsDateText(value)) {
        column.kind = 2;
        column.sqlType = SQL_TYPE_DATE;
    } else {
        column.kind = 0;
        column.sqlType = SQL_VARCHAR;
    }
    return column;
}

QString BuildImportCreateTable(const TDirectDB &db, const QString &tableName, const std::vector<TTargetColumn> &columns,
                               int textLength)
{
    // A name with a dot or a quote is taken as already qualified or quoted; quoting "owner.table"
    // again would turn it into a single identifier.
    const QString name = tableName.contains(QLatin1Char('.')) || tableName.contains(QLatin1Char('"'))
                             ? tableName
                             : db.QuoteIfNeeded(tableName);
    QString sql = QStringLiteral("CREATE TABLE ") + name + QStringLiteral(" (\n");
    for (size_t i = 0; i < columns.size(); ++i) {
        const TTargetColumn &c = columns[i];
        quint16 flags = 0;
        qint32 size = 0;
        QString type;
        if (c.kind == 2) {
            // Goes by the kind and ignores the column's sqlType, so that a time of day has room.
            // Version 0 is treated like 3 and later, which use the newer type code.
            type = db.GetTypeNameForSQLType(db.driverOdbcVersion >= 3 || db.driverOdbcVersion == 0 ? SQL_TYPE_TIMESTAMP
                                                                                                   : SQL_TIMESTAMP,
                                            &flags, &size);
        } else if (c.kind == 1) {
            type = db.GetTypeNameForSQLType(c.sqlType, &flags, &size);
            // At most one suffix is added and the length flag wins: a type flagged for both length
            // and scale gets "(10)". A type with none of the flags stays bare.
            if (flags & kCreateParamLength)
                type += QStringLiteral("(10)");
            else if (flags & kCreateParamScale)
                type += QStringLiteral("(10, 2)");
            else if (flags & kCreateParamPrecision)
                type += QStringLiteral("(10)");
        } else {
            // A column guessed from blank samples has size 0, which is raised to 1 to avoid a
            // zero-length VARCHAR.
            type = db.GetTypeNameForSQLType(SQL_VARCHAR, &flags, &size) + QStringLiteral("(%1)")
                                                                             .arg(textLength > 0 ? textLength
                                                                                                 : std::max(1, c.size));
        }
        sql += QLatin1Char('\t') + db.QuoteIfNeeded(c.name) + QLatin1Char(' ') + type
               + (i + 1 < columns.size() ? QStringLiteral(",\n") : QStringLiteral("\n"));
    }
    return sql + QLatin1Char(')');
}

bool CreateImportTable(TDirectDB *db, TDBPlugin *plugin, const QString &statement, const QString &tableName,
                       QString *qualifiedName, QString *error, QString *notice)
{
    qualifiedName->clear();
    notice->clear();
    if (!db->ExecDirect(statement)) {
        const QString errors = db->GetErrorListText(true);
        DebugLog(QStringLiteral("Unable to create new table for text export. Message = ") + errors);
        *error = QStringLiteral("Unable to create new table. ") + errors;
        return false;
    }
    // The lookup below uses the same connection object, so the statement's cursor is closed first.
    db->CloseCursor();
    TDBTable table(db);
    table.OpenByQualifiedName(plugin, tableName, false);
    if (table.IsFound())
        *qualifiedName = table.GetQualifiedName();
    else
        *notice = QStringLiteral("Although the CREATE TABLE statement ran fine, the newly created table is not found "
                                 "in the back-end database. ");
    return true;
}

QStringList ImportTargetTables(TDBTableCollection *tables)
{
    QStringList names;
    if (!tables)
        return names;
    for (int i = 0; i < tables->Count(); ++i) {
        TDBTable *t = tables->Get(i);
        if (t->holder && t->holder->Type == 0)
            names << t->GetQualifiedName();
    }
    return names;
}

QStringList ImportTargetTables(TDirectDB *db, TDBTableCollection *tables)
{
    QStringList names = ImportTargetTables(tables);
    QList<TDBTableHolder *> found;
    // Without an open connection the catalog's names are returned alone. Checking against the
    // growing list also keeps a table listed twice from being added twice.
    if (db && db->connected && db->getListOfTable2(0, &found, QString(), QString()))
        for (const TDBTableHolder *t : std::as_const(found))
            if (t->Type == 0 && !names.contains(QualifyName(t->Owner, t->Name)))
                names << QualifyName(t->Owner, t->Name);
    // The holders belong to this function and are freed even when the listing failed.
    qDeleteAll(found);
    return names;
}

TTextFormatGuess GuessTextFormat(const QStringList &lines)
{
    TTextFormatGuess guess;
    int doubleOpen = 0, singleOpen = 0;
    int commaLines = 0, pipeLines = 0, tabLines = 0, semicolonLines = 0, records = 0;
    // Flags of the record being read: a quote opened at the start of a field
    // and not closed on its line goes on over the next line, as the import
    // reads it (a quote elsewhere, such as an apostrophe, ends with its line).
    bool comma = false, pipe = false, tab = false, semicolon = false;
    // Null means outside quotes. It lives outside the line loop so that a quoted value can span
    // lines.
    QChar open;
    bool openedAtField = false;
    // Each flag adds 0 or 1, so a record with ten commas counts once for the comma.
    const auto endRecord = [&] {
        commaLines += comma;
        pipeLines += pipe;
        tabLines += tab;
        semicolonLines += semicolon;
        ++records;
        comma = pipe = tab = semicolon = false;
    };
    for (qsizetype n = 0; n < lines.size() && n < 25; ++n) {
        bool fieldStart = open.isNull();
        for (QChar c : lines.at(n)) {
            if (!open.isNull()) {
                if (c == QLatin1Char('"') || c == QLatin1Char('\''))
                    open = QChar();
                fieldStart = false;
                continue;
            }
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                open = c;
                // True for the quote in `a,"b`, which may run on to the next line, but not for the
                // apostrophe in `it's`.
                openedAtField = fieldStart;
                ++(c == QLatin1Char('"') ? doubleOpen : singleOpen);
            } else if (c == QLatin1Char(',')) {
                comma = true;
            } else if (c == QLatin1Char('|')) {
                pipe = true;
            } else if (c == QLatin1Char('\t')) {
                tab = true;
            } else if (c == QLatin1Char(';')) {
                semicolon = true;
            }
            fieldStart = c == QLatin1Char(',') || c == QLatin1Char('|') || c == QLatin1Char('\t')
                         || c == QLatin1Char(';');
        }
        // On the last sampled line there is nothing to go on to, so the record is closed and
        // counted there.
        if (!open.isNull() && openedAtField && n + 1 < lines.size() && n + 1 < 25)
            continue; // the quoted value goes on over the line break
        open = QChar();
        endRecord();
    }
    guess.qualifier = singleOpen > doubleOpen   ? QStringLiteral("'")
                      : doubleOpen > singleOpen ? QStringLiteral("\"")
                                                : QString();
    // More than half of the records, and 13 of a full sample of 25.
    const int needed = std::min(13, records / 2 + 1);
    // The first delimiter to reach the threshold wins, not the most frequent: of 10 records 6 are
    // needed, so 6 with commas beat 9 with pipes.
    const std::pair<int, const char *> order[] = {
        {commaLines, ","}, {pipeLines, "|"}, {tabLines, "\t"}, {semicolonLines, ";"}};
    for (const auto &[count, delimiter] : order)
        if (records > 0 && count >= needed) {
            guess.delimited = true;
            guess.delimiter = QString::fromLatin1(delimiter);
            break;
        }
    return guess;
}
