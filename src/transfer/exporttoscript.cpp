/*
 * Runs one query and hands its rows, as a script of INSERT statements, line by line to a sink the
 * caller supplies. Generate describes the result, may run the query again in UTC, then makes one
 * literal per value and one statement per row; TextLiteral splits character values into joined
 * pieces. The template methods store the query, table, policy and terminator flag in a file and
 * read them back. TScriptFileSink is a sink whose order of calls is Open, Write for each line,
 * then Commit; without a successful Commit the target file stays as it was.
 */
#include "transfer/exporttoscript.h"
#include "databag/sessiontimezone.h"

#include "transfer/createtablegen.h"

#include <cmath>
#include "transfer/statementdiagnostics.h"
#include "transfer/statusholder.h"

#include "app/binfield.h"
#include "app/startupsettings.h"
#include "app/textutil.h"
#include "dbaccess/catalogrecords.h"
#include "dbaccess/directdb.h"
#include "dbaccess/odbctext.h"
#include "dbaccess/sqltypeclass.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QSaveFile>

#include <limits>

namespace {
// The largest int, given as the length limit to both value readers in Generate, because a script
// must hold whole values.
constexpr int kWholeValue = std::numeric_limits<int>::max();

// How binary values are written for a data source.
enum class BinaryForm { None, XQuoted, PgDecode };

// Picks the form from a part of the DBMS name, letter case ignored. None is not an error here:
// Generate then writes the rows that hold a non-null binary value as comments.
BinaryForm BinaryFormOf(TDirectDB *db)
{
    const QString dbms = db->GetDBMSName();
    if (dbms.contains(QLatin1String("SQLite"), Qt::CaseInsensitive))
        return BinaryForm::XQuoted;
    if (dbms.contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive))
        return BinaryForm::PgDecode;
    if (dbms.contains(QLatin1String("MariaDB"), Qt::CaseInsensitive)
        || dbms.contains(QLatin1String("MySQL"), Qt::CaseInsensitive))
        return BinaryForm::XQuoted;
    return BinaryForm::None;
}

// A decimal number as a driver writes one: sign, digits with at most one
// point, an optional exponent.
bool LooksNumeric(const QString &value)
{
    // Walks the text once with the index i. "-1.5e3", ".5" and "5." pass; "", ".", "1e" and "1,5"
    // do not. A value that fails here is written by Generate as a quoted literal instead of a bare
    // number.
    const qsizetype n = value.size();
    qsizetype i = 0;
    // The bounds check comes first, so the loops below can run up to the end of the text without
    // reading past it.
    auto digit = [&](qsizetype at) { return at < n && value.at(at) >= u'0' && value.at(at) <= u'9'; };
    if (i < n && (value.at(i) == u'+' || value.at(i) == u'-'))
        ++i;
    qsizetype digits = 0;
    while (digit(i)) {
        ++i;
        ++digits;
    }
    if (i < n && value.at(i) == u'.') {
        ++i;
        while (digit(i)) {
            ++i;
            ++digits;
        }
    }
    // Digits on both sides of the point are counted together, so one side may be empty but not
    // both.
    if (digits == 0)
        return false;
    if (i < n && (value.at(i) == u'e' || value.at(i) == u'E')) {
        ++i;
        if (i < n && (value.at(i) == u'+' || value.at(i) == u'-'))
            ++i;
        if (!digit(i))
            return false;
        while (digit(i))
            ++i;
    }
    // Something left over, such as a space or a second point, makes the text not numeric.
    return i == n;
}

// Terms joined by "||" as a balanced tree, so that no expression nests deeper
// than the logarithm of the number of terms.
QString JoinBalanced(const QStringList &terms, qsizetype from, qsizetype to, bool concatCall)
{
    // The range is from (included) to to (excluded) and must hold at least one term, or the
    // recursion would not end. Five terms split into 0..2 and 2..5, which gives (('a' || 'b') ||
    // ('c' || ('d' || 'e'))).
    if (to - from == 1)
        return terms.at(from);
    const qsizetype middle = from + (to - from) / 2;
    // MariaDB and MySQL read "||" as OR: they join by CONCAT.
    if (concatCall)
        return QStringLiteral("CONCAT(") + JoinBalanced(terms, from, middle, true) + QStringLiteral(", ")
               + JoinBalanced(terms, middle, to, true) + QLatin1Char(')');
    return QLatin1Char('(') + JoinBalanced(terms, from, middle, false) + QStringLiteral(" || ")
           + JoinBalanced(terms, middle, to, false) + QLatin1Char(')');
}

// Takes the raw value, not one with its quotes already doubled: it's becomes 'it''s'.
QString Quoted(const QString &raw)
{
    QString doubled = raw;
    doubled.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

// Minus zero compares equal to zero, so only the sign bit tells them apart: "-0.00" gives true,
// "0" gives false.
bool IsMinusZero(const QString &text)
{
    bool ok = false;
    const double d = text.toDouble(&ok);
    return ok && d == 0 && std::signbit(d);
}

// Uses the ODBC escape form, which the driver's native SQL replaces when Generate passes the
// statement through GetNativeSql. Rows written as comments skip that step and keep the escape.
QString CharFunction(int code) { return QStringLiteral("{fn CHAR(%1)}").arg(code); }

// Reads the clock once, so the date and the time belong to the same moment even around midnight.
QString HeaderDateTime()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale = QLocale::system();
    return locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + locale.toString(now.time(), QLocale::LongFormat);
}
} // namespace

QString TExportToScript::Terminator() const
{
    return m_terminator.isEmpty() ? GlobalQueryTerminator : m_terminator;
}

QString TExportToScript::TextLiteral(const QString &value, int policy, const QString &terminator, bool *hasBreak,
                                     bool concatCall)
{
    *hasBreak = false;
    // Spaces around the terminator do not count when values are searched for it.
    const QString word = terminator.trimmed();
    // Most values hold nothing that needs a piece of its own.
    bool plain = true;
    const QChar first = word.isEmpty() ? QChar() : word.at(0).toLower();
    for (const QChar c : value) {
        if (c == u'\r' || c == u'\n' || c == u'-' || c == u'/' || (!word.isEmpty() && c.toLower() == first)) {
            plain = false;
            break;
        }
    }
    if (plain)
        return Quoted(value);
    QStringList terms;
    QString piece;
    // An empty piece adds no term, so two breaks in a row do not leave '' between them.
    auto flush = [&] {
        if (!piece.isEmpty())
            terms << Quoted(piece);
        piece.clear();
    };
    const qsizetype n = value.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = value.at(i);
        if (c == u'\r' || c == u'\n') {
            *hasBreak = true;
            // Under policy 0, CR LF gives two terms: "x", CR, LF, "y" becomes (('x' || {fn
            // CHAR(13)}) || ({fn CHAR(10)} || 'y')). Under the other policies the break stays in
            // the piece and the caller decides by hasBreak what to do with the row.
            if (policy == 0) {
                flush();
                terms << CharFunction(c.unicode());
                continue;
            }
        }
        // No piece may hold a sequence that the splitter or the comment
        // stripper would take for its own.
        if (!piece.isEmpty()) {
            // Ending the piece between the two characters keeps them apart in the script: a--b
            // becomes ('a-' || '-b').
            const QChar last = piece.back();
            if ((last == u'-' && c == u'-') || (last == u'/' && c == u'*'))
                flush();
        }
        // A one-character terminator cannot be divided between two pieces, so it is written as a
        // function: with ";" as terminator, a;b becomes ('a' || ({fn CHAR(59)} || 'b')).
        if (word.size() == 1 && c == word.at(0)) {
            flush();
            terms << CharFunction(c.unicode());
            continue;
        }
        // Flushes just before the character that would complete the terminator. With "go", the
        // value cargo becomes ('carg' || 'o'); the match is made inside longer words too.
        if (word.size() > 1 && piece.size() >= word.size() - 1
            && QStringView(piece).right(word.size() - 1).compare(QStringView(word).left(word.size() - 1),
                                                                 Qt::CaseInsensitive) == 0
            && QStringView(&c, 1).compare(QStringView(word).right(1), Qt::CaseInsensitive) == 0)
            flush();
        piece += c;
    }
    flush();
    if (terms.isEmpty())
        return QStringLiteral("''");
    return JoinBalanced(terms, 0, terms.size(), concatCall);
}

// The steps depend on their order: the query must run before its columns can be described, and the
// columns must be known before the time zone, the CREATE TABLE statement and the literals can be
// settled. Each exit after the query has run closes the cursor. Problems are also written into the
// script as comments, so a partial script tells why it ends.
TScriptResult TExportToScript::Generate(TDirectDB *db, const LineSink &out, TStatusHolder *status)
{
    TScriptResult result;
    bool writable = true;
    // Once the sink has refused a line it is not called again; later calls do nothing, and the row
    // loop ends after the current row.
    auto add = [&](const QString &line) {
        if (writable && !out(line))
            writable = false;
        return writable;
    };
    // Keeps the counts gathered so far, so a failed result still tells how many rows were handled.
    auto fail = [&](const QString &error) {
        result.error = error;
        result.ok = false;
        return result;
    };
    add(QStringLiteral("-- Script generated by Tabrix on ") + HeaderDateTime());
    add(QStringLiteral("-- "));
    if (!db || !db->connected || !db->StatementHandle()) {
        add(QStringLiteral("-- Unable to fetch results. Run the query manually to see the exact error message(s)"));
        return fail(QStringLiteral("Database connection has not been established"));
    }
    const TQuietConnectionHold quiet(db);
    const SQLHSTMT stmt = db->StatementHandle();
    const SQLRETURN executed =
        ODBC_CALL(SQLExecDirectW, stmt, odbctext::Wide(m_sourceSql), odbctext::WideLength(m_sourceSql));
    // SQL_NO_DATA is let through because ODBC returns it for an update or delete that touched no
    // row; the column count below then reports that there is no result.
    if (!SQL_SUCCEEDED(executed) && executed != SQL_NO_DATA) {
        // The reason is read before the cursor is closed, because a later ODBC call on the same
        // statement handle replaces its diagnostics.
        const QString reason = StatementDiagnostics(stmt);
        db->CloseCursor();
        add(QStringLiteral("-- Unable to fetch results. Run the query manually to see the exact error message(s)"));
        return fail(QStringLiteral("The query could not be run: ") + reason);
    }
    SQLSMALLINT columnCount = 0;
    if (!SQL_SUCCEEDED(ODBC_CALL(SQLNumResultCols, stmt, &columnCount)) || columnCount <= 0) {
        db->CloseCursor();
        add(QStringLiteral("-- The query did not return any data"));
        return fail(QStringLiteral("The query did not return any data"));
    }
    QList<TDBFields *> fields;
    const bool described = db->DescribeCurrentResult(&fields);
    // The field descriptions belong to this function; the guard frees them at every return below.
    auto freeFields = qScopeGuard([&] { qDeleteAll(fields); });
    // The row loop pairs descriptions with column numbers, so the two counts must agree.
    if (!described || fields.size() != columnCount) {
        const QString reason = StatementDiagnostics(stmt);
        db->CloseCursor();
        add(QStringLiteral("-- The columns of the result could not be read"));
        return fail(QStringLiteral("The columns of the result could not be read: ") + reason);
    }

    // A timestamp with time zone is written as a UTC time with its offset:
    // the driver gives the session's local time without one, which in the
    // hour a daylight-saving change repeats names two instants. The query
    // runs again in a session set to UTC for the run.
    QList<bool> utc(fields.size(), false);
    if (IsPostgresConnection(db))
        for (int i = 0; i < fields.size(); ++i)
            utc[i] = IsTimeZoneTimestampType(fields.at(i)->TypeName);
    std::unique_ptr<TSessionTimeZone> zone;
    // The open cursor has to be closed before the same handle can execute again, and the zone must
    // be set before the second run. The zone object is declared outside this block so that it
    // lasts until all rows are fetched.
    if (utc.contains(true)) {
        db->CloseCursor();
        zone = std::make_unique<TSessionTimeZone>(db, true);
        // When the zone could not be set the query is not run again; SQL_ERROR leads that case
        // into the same failure path, which then takes its reason from the zone object.
        const SQLRETURN again = zone->Ok() ? ODBC_CALL(SQLExecDirectW, stmt, odbctext::Wide(m_sourceSql),
                                                       odbctext::WideLength(m_sourceSql))
                                           : SQL_ERROR;
        if (!SQL_SUCCEEDED(again)) {
            const QString reason = zone->Ok() ? StatementDiagnostics(stmt) : zone->Error();
            db->CloseCursor();
            add(QStringLiteral("-- Unable to fetch results. Run the query manually to see the exact error message(s)"));
            return fail(QStringLiteral("The query could not be run: ") + reason);
        }
    }

    // Taken once, so the literals are split for the same terminator that is written after the
    // statements.
    const QString terminator = Terminator();
    if (m_createTable) {
        add(QStringLiteral("-- Statement to create the target table"));
        TCreateTableGen generator(TDriverFacts::Of(*db));
        const QString statement = generator.BuildCreateTable(m_targetTable, fields);
        if (!generator.Notice().isEmpty())
            add(QStringLiteral("-- ") + generator.Notice());
        // The sink ends each item itself, so the statement is handed over one line at a time.
        for (const QString &line : statement.split(QStringLiteral("\r\n")))
            add(line);
        if (m_printTerminator)
            add(terminator);
        add(QString());
    }

    const TIdentifierQuoting columnQuoting{db->identifierQuote, false, QString()};
    QStringList names;
    for (const TDBFields *f : fields)
        names << QuoteIdentifierWith(columnQuoting, f->Name);
    const QString columnList = names.join(QStringLiteral(", "));
    const QString quotedTable = db->QuoteIdentifier(m_targetTable);
    const BinaryForm binaryForm = BinaryFormOf(db);
    const bool concatCall = db->GetDBMSName().contains(QLatin1String("MariaDB"), Qt::CaseInsensitive)
                            || db->GetDBMSName().contains(QLatin1String("MySQL"), Qt::CaseInsensitive);

    QStringList values;
    QString text;
    for (;;) {
        // Tested before each fetch, so a stop request never leaves a half-written row.
        if (status && status->GetStopRequested()) {
            result.stopped = true;
            break;
        }
        const SQLRETURN fetched = ODBC_CALL(SQLFetch, stmt);
        if (fetched == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(fetched)) {
            // Rows are counted after they are handled, so the failing one is rows + 1: after two
            // good rows the error names row 3 and the script says 2.
            result.error = QStringLiteral("Fetching row %1 failed: ").arg(result.rows + 1) + StatementDiagnostics(stmt);
            add(QStringLiteral("-- Fetch failed after %1 rows").arg(result.rows));
            break;
        }
        values.clear();
        bool rowHasBreak = false;
        bool noLiteral = false;
        // ODBC numbers columns from 1, the lists start at 0, hence c - 1.
        for (int c = 1; c <= fields.size(); ++c) {
            const TDBFields *field = fields.at(c - 1);
            const quint8 typeClass = GetSQLTypeClass(field->SQLType);
            bool good = true;
            if (typeClass == kTypeClassBinary) {
                text = db->GetDataAsBytes(c, kWholeValue, QString(), &good);
            } else {
                // A value that was cut counts as unreadable, so no shortened value enters the
                // script.
                good = db->ReadWideText(c, kWholeValue, QString(), &text) && !db->LastValueWasCut();
            }
            if (!good) {
                result.error = QStringLiteral("Reading column %1 of row %2 failed").arg(field->Name).arg(result.rows + 1);
                break;
            }
            // Asked after the read, since it speaks of the last value read, and before the type is
            // looked at, so that a null binary value is plain null and does not turn the row into
            // a comment.
            if (db->LastValueWasNull()) {
                values << QStringLiteral("null");
            } else if (typeClass == kTypeClassBinary) {
                if (binaryForm == BinaryForm::XQuoted)
                    values << QStringLiteral("X'") + text + QLatin1Char('\'');
                else if (binaryForm == BinaryForm::PgDecode)
                    values << QStringLiteral("decode('") + text + QStringLiteral("', 'hex')");
                else {
                    // This quoted text only ever appears in a commented row; the flag keeps it out
                    // of a live INSERT.
                    noLiteral = true;
                    values << QStringLiteral("'") + text + QLatin1Char('\'');
                }
            } else if (typeClass == kTypeClassNumeric && LooksNumeric(text) && !IsMinusZero(text)) {
                // (Minus zero as a number literal is the integer 0: it is
                // written as text, which a floating-point column reads as
                // minus zero.)
                values << text;
            } else {
                // The session runs in UTC at this point, so the offset is fixed: 08:30:00 becomes
                // 08:30:00+00.
                if (utc.at(c - 1))
                    text += QStringLiteral("+00");
                bool hasBreak = false;
                values << TextLiteral(text, m_policy, terminator, &hasBreak, concatCall);
                rowHasBreak = rowHasBreak || hasBreak;
            }
        }
        // A failed column ends the whole run and its row is dropped, but the closing lines below
        // are still written.
        if (!result.error.isEmpty()) {
            add(QStringLiteral("-- ") + result.error);
            break;
        }
        const QString valueList = values.join(QStringLiteral(", "));
        // A missing literal form is tested first, so such a row is written as a comment even under
        // policy 2, which would otherwise leave out a row with a break.
        if (noLiteral || (rowHasBreak && m_policy == 3)) {
            if (noLiteral) {
                ++result.failedRows;
                add(QStringLiteral("-- A binary value of this row has no literal form for this data source"));
            }
            add(QStringLiteral("-- INSERT INTO ") + quotedTable + QLatin1Char('(') + columnList + QLatin1Char(')'));
            // Values may hold line breaks of their own; each resulting line needs its own "-- ",
            // or the rest of the value would stand in the script as live text.
            const QStringList lines = SplitTextLines(QStringLiteral("VALUES (") + valueList + QLatin1Char(')'));
            for (const QString &line : lines)
                add(QStringLiteral("-- ") + line);
        } else if (!(rowHasBreak && m_policy == 2)) {
            const QString statement = QStringLiteral("INSERT INTO ") + quotedTable + QLatin1Char('(') + columnList
                                      + QStringLiteral(")\r\nVALUES (") + valueList + QLatin1Char(')');
            // When no native form comes back, the statement is written as built here.
            QString native = db->GetNativeSql(statement);
            if (native.isEmpty())
                native = statement;
            // Splits at the first CR LF, the one placed before VALUES. Later breaks come from
            // values kept whole and stay inside the second item; if the native form has no CR LF,
            // it goes out as one item.
            const qsizetype split = native.indexOf(QStringLiteral("\r\n"));
            if (split < 0) {
                add(native);
            } else {
                add(native.left(split));
                add(native.mid(split + 2));
            }
        }
        if (m_printTerminator)
            add(terminator);
        add(QString());
        ++result.rows;
        if (status)
            status->ShowStatus(QStringLiteral("Processing record number ") + QString::number(result.rows));
        if (!writable)
            break;
    }
    db->CloseCursor();
    add(QStringLiteral("-- Total records processed: ") + QString::number(result.rows));
    if (result.failedRows > 0)
        add(QStringLiteral("-- Rows written as comments (binary values without a literal form): ")
            + QString::number(result.failedRows));
    // Comes after the closing lines and replaces an earlier read error, since the script itself is
    // incomplete.
    if (!writable)
        return fail(QStringLiteral("The script could not be written"));
    // A stopped run is not ok although its error is empty, so callers must look at stopped to tell
    // it from a failure.
    result.ok = result.error.isEmpty() && !result.stopped;
    return result;
}

// Reads into local variables and sets the members only after every check, so a refused file leaves
// the current settings alone. The create-table flag and the terminator text are not in the file
// and keep their values.
bool TExportToScript::LoadTemplate(const QString &fileName)
{
    m_lastError.clear();
    QFile file(fileName);
    if (!file.exists()) {
        m_lastError = fileName + QStringLiteral(" not found");
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        m_lastError = QStringLiteral("Unable to open ") + fileName
                      + QStringLiteral(" file. Perhaps it is in use by another program.");
        return false;
    }
    QString sql, table;
    qint32 policy = -1;
    bool terminator = true;
    // The fields have no names in these calls, so their order must match SaveTemplate; the chain
    // stops at the first one that cannot be read.
    const bool read = ReadStringField(file, sql) >= 4 && ReadStringField(file, table) >= 4
                      && ReadIntField(file, policy) == 4 && ReadBoolField(file, terminator) == 4;
    if (!read) {
        m_lastError = QStringLiteral("The scripting template ") + fileName + QStringLiteral(" is damaged.");
        return false;
    }
    // Generate and TextLiteral test for single policy numbers, so an unknown one such as 7 would
    // quietly act like policy 1.
    if (policy < 0 || policy > 3) {
        m_lastError = QStringLiteral("The scripting template %1 holds the unknown line-break handling %2.")
                          .arg(fileName)
                          .arg(policy);
        return false;
    }
    m_sourceSql = sql;
    m_targetTable = table;
    m_policy = policy;
    m_printTerminator = terminator;
    return true;
}

// Builds the whole template in memory first, so the file is written in one step. The order of the
// fields is the file format; LoadTemplate reads the same order.
bool TExportToScript::SaveTemplate(const QString &fileName)
{
    m_lastError.clear();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteStringField(buffer, m_sourceSql);
    WriteStringField(buffer, m_targetTable);
    WriteIntField(buffer, m_policy);
    WriteBoolField(buffer, m_printTerminator);
    QString error;
    if (!WriteBufferToFile(buffer.data(), fileName, &error)) {
        m_lastError = QStringLiteral("Unable to create file. ") + error;
        return false;
    }
    return true;
}

// QSaveFile collects the output in a temporary file. The error text keeps the first failure and
// also blocks a later Commit.
struct TScriptFileSink::Impl {
    QSaveFile file;
    QString error;
    explicit Impl(const QString &name) : file(name) {}
};

TScriptFileSink::TScriptFileSink(const QString &fileName) : m_impl(new Impl(fileName)) {}

// Destroying the sink without a Commit drops the temporary file and leaves an existing target
// unchanged.
TScriptFileSink::~TScriptFileSink() { delete m_impl; }

bool TScriptFileSink::Open()
{
    // Opened without text mode, since Write adds CR LF itself and Windows would otherwise turn it
    // into CR CR LF.
    if (m_impl->file.open(QIODevice::WriteOnly))
        return true;
    m_impl->error = QStringLiteral("Could not create ") + m_impl->file.fileName() + QStringLiteral(": ")
                    + m_impl->file.errorString();
    return false;
}

bool TScriptFileSink::Write(const QString &line)
{
    // The line and its ending go out in one call, so a short write of either is seen: "ab" must
    // report 4 bytes.
    const QByteArray bytes = line.toUtf8() + "\r\n";
    if (m_impl->file.write(bytes) == bytes.size())
        return true;
    if (m_impl->error.isEmpty())
        m_impl->error = QStringLiteral("Could not write ") + m_impl->file.fileName() + QStringLiteral(": ")
                        + m_impl->file.errorString();
    return false;
}

// To be called once, after the last Write. An earlier open or write error prevents the rename, so
// a script with lines missing does not replace a good file.
bool TScriptFileSink::Commit()
{
    if (m_impl->error.isEmpty() && m_impl->file.commit())
        return true;
    if (m_impl->error.isEmpty())
        m_impl->error = QStringLiteral("Could not save ") + m_impl->file.fileName() + QStringLiteral(": ")
                        + m_impl->file.errorString();
    m_impl->file.cancelWriting();
    return false;
}

QString TScriptFileSink::ErrorText() const { return m_impl->error; }
