// The text-file export: a template's source query into a delimited or
// fixed-width text file, streamed row by row.
#include "transfer/textfileexport.h"

#include "app/safefile.h"

#include "transfer/expfmt.h"
#include "transfer/statementdiagnostics.h"

#include "app/debuglog.h"
#include "app/msgmanager.h"
#include "dbaccess/directdb.h"
#include "dbaccess/odbcerrors.h"
#include "dbaccess/odbctext.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <limits>
#include <vector>

namespace {
// The widest column of the fixed form.
constexpr qint64 kMaxColumnWidth = 2048;
// Further result sets without columns looked at before giving up.
constexpr int kMaxEmptyResults = 50;
// No length limit on a value (a negative limit would stop after its second piece).
constexpr int kWholeValue = std::numeric_limits<int>::max();

// The last diagnostic the connection gathered (ReadWideText reports there).
QString LastGatheredError(const TDirectDB *db)
{
    // With no record gathered the text is empty, and the log line simply ends after its "Message
    // is: ".
    const QList<OdbcErrorRecord> records = db->GetErrorList();
    return records.isEmpty() ? QString() : odbcdiag::ErrorLine(records.last());
}

// Each surrogate pair counts once because its low half is taken off: a letter followed by an emoji
// has three UTF-16 units, one of them a low surrogate, and gives 2.
qsizetype CharacterCount(QStringView text)
{
    qsizetype surrogates = 0;
    for (const QChar c : text)
        if (c.isLowSurrogate())
            ++surrogates;
    return text.size() - surrogates;
}

// The result points into `text` and copies nothing, so the text must outlive it. For a text of
// blanks only, `begin` runs up to `end` and the view is empty. A no-break space (code 160) is
// above 32 and stays.
QStringView TrimmedView(QStringView text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

// Appends `value` with every occurrence of `enclose` doubled.
void AppendDoubled(QString *out, QStringView value, const QString &enclose)
{
    // An empty text would be found at every position, and as `from` moves on by its length the
    // loop below would not end.
    if (enclose.isEmpty()) {
        out->append(value);
        return;
    }
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = value.indexOf(enclose, from);
        if (at < 0) {
            out->append(value.mid(from));
            return;
        }
        // The piece up to and including the found text goes out, then that text once more. With a
        // double quote as `enclose`, a"b is found at 1: a" is appended, then ", and the next round
        // adds b, which gives a""b.
        out->append(value.mid(from, at + enclose.size() - from));
        out->append(enclose);
        from = at + enclose.size();
    }
}

} // namespace

// The format is kept as a reference and the source as a plain pointer; both belong to the caller
// and must live until Run has returned.
TTextFileExport::TTextFileExport(const TExpFmt &format, TDirectDB *source, LogSink log, ProgressSink progress,
                                 StopToken stop)
    : m_format(format), m_source(source), m_log(std::move(log)), m_progress(std::move(progress)),
      m_stop(std::move(stop))
{
}

QString TTextFileExport::SeparatorFor(const QString &templateSeparator)
{
    const QString token = TrimControl(templateSeparator);
    if (token == QLatin1String("{TAB}"))
        return QStringLiteral("\t");
    if (token == QLatin1String("{SPACE}"))
        return QStringLiteral(" ");
    if (token == QLatin1String("{NONE}"))
        return QString();
    // The stored text goes back, not the trimmed token: a comma followed by a blank keeps its
    // blank, and a raw tab, which trimming would remove, stays a tab.
    return templateSeparator;
}

QString TTextFileExport::TrimControl(const QString &text) { return TrimmedView(text).toString(); }

QString TTextFileExport::FitToCharacters(const QString &text, int width)
{
    if (width <= 0)
        return QString();
    qsizetype units = 0;
    int characters = 0;
    while (units < text.size() && characters < width) {
        // A high surrogate steps over two units only when its low half really follows, so a
        // damaged pair at the end cannot lead past the text. For a letter, an emoji and a letter
        // at width 2, `units` goes 1, then 3, and the pair stays whole.
        units += (text[units].isHighSurrogate() && units + 1 < text.size() && text[units + 1].isLowSurrogate()) ? 2 : 1;
        ++characters;
    }
    QString fitted = text.left(units);
    if (characters < width)
        fitted.append(QString(width - characters, QLatin1Char(' ')));
    return fitted;
}

// In fixed form the blanks come after the closing text. With double quotes and width 4, ab becomes
// "ab" and two blanks, 6 characters; abcdef is cut to "abcd before the closing quote is added,
// again 6. Free form leaves `width` unused.
QString TTextFileExport::FormatField(const QString &value, const QString &enclose, bool fixed, int width, bool *cut)
{
    if (cut)
        *cut = false;
    QString field;
    field.reserve(value.size() + 2 * enclose.size());
    field.append(enclose);
    AppendDoubled(&field, fixed ? QStringView(value) : TrimmedView(value), enclose);
    if (!fixed) {
        field.append(enclose);
        return field;
    }
    // The enclosing texts stand outside the width: a value as wide as its
    // column keeps both of them.
    const int enclosing = int(CharacterCount(enclose));
    // At this point the field holds the opening text and the doubled value, so one enclosing text
    // is taken off. Doubling counts towards the width: a"b needs 4 characters.
    if (CharacterCount(field) - enclosing > width) {
        field = FitToCharacters(field, enclosing + width);
        if (cut)
            *cut = true;
    }
    field.append(enclose);
    return FitToCharacters(field, width + 2 * enclosing);
}

int TTextFileExport::ColumnWidth(qint64 displaySize, const QString &name)
{
    // A negative display size, which a driver may give when it cannot tell the length, becomes 0,
    // so the name alone sets the width. The limit holds for the size only: size 10 with a name of
    // 14 characters gives 14, and a size of 100000 gives 2048.
    const qint64 size = qBound<qint64>(0, displaySize, kMaxColumnWidth);
    return int(qMax<qint64>(size, CharacterCount(name)));
}

QString TTextFileExport::ElapsedText(qint64 milliseconds)
{
    // A negative duration counts as zero. 125250 ms gives 2 minutes, 5 seconds and 250 ms:
    // "2:5.250".
    const qint64 ms = qMax<qint64>(0, milliseconds);
    return QString::number(ms / 60000) + QLatin1Char(':') + QString::number((ms / 1000) % 60) + QLatin1Char('.')
           + QString::number(ms % 1000);
}

void TTextFileExport::Log(const QString &line) const
{
    // Every line reaches the debug log, even without a sink. The sink is tested first because
    // calling an empty std::function throws.
    DebugLog(line);
    if (m_log)
        m_log(line);
}

void TTextFileExport::Progress(int kind, const QString &text) const
{
    // Unlike Log, nothing is kept in the debug log here: without a sink the text is dropped.
    if (m_progress)
        m_progress(kind, text);
}

// Without a token the export cannot be stopped from outside.
bool TTextFileExport::StopRequested() const { return m_stop && m_stop(); }

// Works on the result now open on the statement, with `column` counted from 1. When the display
// size cannot be read, `*name` is already set, so a caller must not use the outputs after false.
bool TTextFileExport::ReadColumnName(int column, QString *name, qint64 *displaySize)
{
    const SQLHSTMT stmt = m_source->StatementHandle();
    const auto col = static_cast<SQLUSMALLINT>(column);
    std::vector<SQLWCHAR> buffer(256, 0);
    SQLSMALLINT bytes = 0;
    SQLRETURN rc = ODBC_CALL(SQLColAttributeW, stmt, col, SQL_DESC_NAME, buffer.data(),
                             SQLSMALLINT(buffer.size() * sizeof(SQLWCHAR)), &bytes, nullptr);
    // A name longer than the buffer is asked again with room for all of it.
    if (SQL_SUCCEEDED(rc) && bytes >= SQLSMALLINT((buffer.size() - 1) * sizeof(SQLWCHAR))) {
        // ODBC reports the full length in bytes without the terminator, even when the name was
        // cut. With two-byte units a name of 300 characters reports 600, so the new buffer has 600
        // / 2 + 1 = 301 units.
        buffer.assign(size_t(bytes) / sizeof(SQLWCHAR) + 1, 0);
        rc = ODBC_CALL(SQLColAttributeW, stmt, col, SQL_DESC_NAME, buffer.data(),
                       SQLSMALLINT(buffer.size() * sizeof(SQLWCHAR)), &bytes, nullptr);
    }
    if (!SQL_SUCCEEDED(rc)) {
        Log(QStringLiteral("Could not read the name of result column %1: ").arg(column) + StatementDiagnostics(stmt));
        return false;
    }
    *name = odbctext::FromWide(buffer.data(), qsizetype(buffer.size()));
    SQLLEN size = 0;
    // A numeric attribute comes back through the last argument; the text buffer and its length
    // play no part.
    rc = ODBC_CALL(SQLColAttributeW, stmt, col, SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr, &size);
    if (!SQL_SUCCEEDED(rc)) {
        Log(QStringLiteral("Could not read the display size of result column %1: ").arg(column)
            + StatementDiagnostics(stmt));
        return false;
    }
    *displaySize = size;
    return true;
}

// Steps the statement on to the first further result that has columns and returns their number,
// leaving that result open for Run to describe and fetch. 0 means there is none, -1 a failure that
// is already logged.
int TTextFileExport::FindResultColumns()
{
    // A driver without SQLMoreResults cannot hold a further result within reach, so the statement
    // counts as one without data.
    if (!m_source->IsFunctionSupported(SQL_API_SQLMORERESULTS))
        return 0;
    const SQLHSTMT stmt = m_source->StatementHandle();
    SQLRETURN rc = SQL_SUCCESS;
    for (int further = 0; further < kMaxEmptyResults; ++further) {
        // This gives up the current result for good, so whatever is wanted from it, such as its
        // row count, must be read before.
        rc = ODBC_CALL(SQLMoreResults, stmt);
        if (!SQL_SUCCEEDED(rc))
            break;
        SQLSMALLINT count = 0;
        const SQLRETURN counted = ODBC_CALL(SQLNumResultCols, stmt, &count);
        if (!SQL_SUCCEEDED(counted)) {
            Log(QStringLiteral("Could not count the columns of a further result: ") + StatementDiagnostics(stmt));
            return -1;
        }
        if (count > 0)
            return count;
    }
    // The usual end is SQL_NO_DATA, which is no failure and only leaves a debug line below. When
    // the limit of empty results ends the loop, `rc` is still a success and 0 is returned without
    // a message.
    if (rc == SQL_ERROR) {
        Log(QStringLiteral("A further result of the query failed: ") + StatementDiagnostics(stmt));
        return -1;
    }
    if (!SQL_SUCCEEDED(rc))
        DebugLog(QStringLiteral("Total column returned for export is 0 but SQLMoreResults did not return success. "
                                "It returned: ")
                 + QString::number(rc));
    return 0;
}

bool TTextFileExport::WriteLine(QFile &file, const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    // A short write counts as a failure just like an error, since a line in part would spoil the
    // file.
    if (file.write(bytes) == bytes.size())
        return true;
    Log(QStringLiteral("Could not write to export text file.") + file.fileName() + QStringLiteral(" - ")
        + file.errorString());
    return false;
}

bool TTextFileExport::IsWorkbookName(const QString &fileName)
{
    // Blanks around the name and its letter case do not matter: "Report.XLSX " is taken as a
    // workbook name too.
    const QString name = fileName.trimmed().toLower();
    for (const char *extension : {".xlsx", ".xlsm", ".xls", ".ods"})
        if (name.endsWith(QLatin1String(extension)))
            return true;
    return false;
}

// Checks the source, opens the output, runs the query, finds a result with columns, writes the
// titles and then the rows. Once the output is open, every way out goes through `finish`, which
// closes the cursor and either commits or discards the new file; a further exit must do the same.
TTextExportResult TTextFileExport::Run()
{
    TTextExportResult result;
    // The pointer is tested before anything is read through it. This return and the one after a
    // failed open leave `ok` and `fileInPlace` false.
    if (!m_source || !m_source->connected || !m_source->StatementHandle()) {
        Log(QStringLiteral("Could not establish connection to source database."));
        return result;
    }
    const TQuietConnectionHold quiet(m_source);
    QElapsedTimer timer;
    timer.start();

    result.fileName = m_format.GetOutputFileName();
    // The lines go to a file beside the target, which takes its place once
    // every row is written: a stop or a failure leaves an old file as it was.
    TSafeFile output(result.fileName);
    QString openError;
    // The file is opened before the query runs, so a target that cannot be written stops the
    // export before the source executes anything.
    if (!output.Open(&openError)) {
        Log(QStringLiteral("Could not create export text file.") + result.fileName + QStringLiteral(" - ") + openError);
        return result;
    }
    QFile &file = output.File();
    if (IsWorkbookName(result.fileName))
        Log(QStringLiteral("Note: ") + result.fileName
            + QStringLiteral(" is written as a text file (the fields joined by the separator), not as a workbook."));
    TMessageManager::GetInstance()->SetSlot(1, result.fileName);

    const QString separator = SeparatorFor(m_format.GetSeparator());
    const QString enclose = m_format.GetEncloseByString();
    const bool fixed = m_format.GetFixedLength();
    const bool writeNulls = m_format.GetWriteNulls();
    const QString nullText = QStringLiteral("NULL");
    const SQLHSTMT stmt = m_source->StatementHandle();

    // `complete`: every row is in the file (values that did not fit the
    // fixed width are named in the log; the file is still put in place).
    auto finish = [&](bool ok, bool complete) {
        // Called as (true, true) the export succeeded, as (false, true) the file is put in place
        // though some values did not fit, and as (false, false) the new file is dropped. The
        // cursor is closed in each case, so the connection can be used again.
        m_source->CloseCursor();
        // Buffered writes may fail only when they are flushed, so this is checked before the
        // commit; otherwise a short file could replace the old one. The message is left out when
        // an earlier failure has already been logged.
        if (!file.flush() || file.error() != QFileDevice::NoError) {
            if (ok || complete)
                Log(QStringLiteral("Could not write to export text file.") + result.fileName + QStringLiteral(" - ")
                    + file.errorString());
            ok = complete = false;
        }
        QString commitError;
        if (complete && !output.Commit(&commitError)) {
            Log(QStringLiteral("Could not write to export text file.") + result.fileName + QStringLiteral(" - ")
                + commitError);
            ok = complete = false;
        }
        if (!complete) {
            output.Discard();
            Log(QStringLiteral("The export did not end: ") + FileKeptText(result.fileName) + QLatin1Char('.'));
        }
        result.fileInPlace = complete;
        result.ok = ok;
        // The caller gets a copy, made after the flags are set, which is why the end of Run looks
        // at `done` and not at its own `ok`.
        return result;
    };

    // SQL_SUCCESS_WITH_INFO is a warning: the result is there and is exported.
    const QString sql = m_format.GetSourceSQL();
    const SQLRETURN executed =
        ODBC_CALL(SQLExecDirectW, stmt, odbctext::Wide(sql), odbctext::WideLength(sql));
    // SQL_NO_DATA passes as well: an UPDATE or DELETE that touched no row gives it, and the branch
    // for zero columns then reports that.
    if (executed == SQL_SUCCESS_WITH_INFO) {
        DebugLog(StatementDiagnostics(stmt));
    } else if (executed != SQL_SUCCESS && executed != SQL_NO_DATA) {
        Log(StatementDiagnostics(stmt));
        return finish(false, false);
    }

    SQLSMALLINT columnCount = 0;
    if (!SQL_SUCCEEDED(ODBC_CALL(SQLNumResultCols, stmt, &columnCount))) {
        Log(StatementDiagnostics(stmt));
        return finish(false, false);
    }
    int columns = columnCount;
    if (columns == 0) {
        // The count of a statement without a result is asked before any
        // further result replaces it.
        SQLLEN affected = -1;
        if (!SQL_SUCCEEDED(ODBC_CALL(SQLRowCount, stmt, &affected)))
            affected = -1;
        // A batch may begin with statements that only change data; the first later result with
        // columns is then exported as if it had come first.
        columns = FindResultColumns();
        if (columns < 0)
            return finish(false, false);
        if (columns == 0) {
            result.affectedRows = affected;
            // Both 0 and the unknown count -1 end up here.
            if (affected < 1)
                Log(QStringLiteral("This command did not return data, and it did not return any rows"));
            else
                Log(QStringLiteral("This query did not return any data.\nHowever, ") + QString::number(affected)
                    + QStringLiteral(" Row(s) were affected"));
            // This counts as a complete export: the file takes its place without any line in it,
            // not even titles.
            return finish(true, true);
        }
    }

    // ODBC counts columns from 1 and these vectors from 0, hence the `c - 1` throughout. The names
    // are kept after the title line because the messages about unfitting values use them.
    std::vector<int> widths(size_t(columns), 0);
    std::vector<QString> names(static_cast<size_t>(columns));
    QString line;
    for (int c = 1; c <= columns; ++c) {
        QString &name = names[size_t(c - 1)];
        qint64 displaySize = 0;
        if (!ReadColumnName(c, &name, &displaySize))
            return finish(false, false);
        widths[size_t(c - 1)] = ColumnWidth(displaySize, name);
        // A column of NULLs has room for the text that stands for them.
        if (writeNulls)
            widths[size_t(c - 1)] = std::max(widths[size_t(c - 1)], int(nullText.size()));
        // The title line is built even when it is not wanted, as the same loop collects the
        // widths. Titles take the same path as values, so in fixed form they stand above their
        // columns.
        line += FormatField(name, enclose, fixed, widths[size_t(c - 1)]);
        if (c < columns)
            line += separator;
    }
    line += QLatin1String("\r\n");
    if (m_format.GetIncludeTitles() && !WriteLine(file, line))
        return finish(false, false);

    QString value;
    bool ok = true;
    for (;;) {
        // Asked before each fetch and never inside a row. A stop clears `ok`, so the rows already
        // written are dropped with the new file.
        if (StopRequested()) {
            result.stopped = true;
            Log(QStringLiteral("Export stopped by the user after %1 rows").arg(result.rowsWritten));
            ok = false;
            break;
        }
        const SQLRETURN fetched = ODBC_CALL(SQLFetch, stmt);
        if (fetched == SQL_NO_DATA)
            break;
        if (fetched == SQL_SUCCESS_WITH_INFO) {
            DebugLog(StatementDiagnostics(stmt));
        } else if (fetched != SQL_SUCCESS) {
            // `rowsWritten` counts finished rows, so the row in hand is one more.
            Log(QStringLiteral("Fetching row %1 of the source failed. Message is: ").arg(result.rowsWritten + 1)
                + StatementDiagnostics(stmt));
            ok = false;
            break;
        }
        // resize(0) keeps the allocated memory for the next row.
        line.resize(0);
        for (int c = 1; c <= columns && ok; ++c) {
            // A value that was read only in part counts as a failed read, so a shortened text
            // cannot slip into the file unnoticed.
            if (!m_source->ReadWideText(c, kWholeValue, QString(), &value) || m_source->LastValueWasCut()) {
                Log(QStringLiteral("Reading column %1 of row %2 of the source failed. Message is: ")
                        .arg(c)
                        .arg(result.rowsWritten + 1)
                    + LastGatheredError(m_source));
                ok = false;
                break;
            }
            const bool isNull = m_source->LastValueWasNull();
            // The text for NULL is enclosed like a value. Without it the field is still written,
            // as an empty one, so the number of separators per line stays the same; it then looks
            // just like an empty string.
            if (isNull && writeNulls)
                line += FormatField(nullText, enclose, fixed, widths[size_t(c - 1)]);
            else if (isNull)
                line += FormatField(QString(), enclose, fixed, widths[size_t(c - 1)]);
            else if (!fixed) {
                // Free form straight into the line: no field text of its own per value.
                line += enclose;
                // Must give the same text as FormatField does in free form, since titles and NULLs
                // still go through there.
                AppendDoubled(&line, TrimmedView(value), enclose);
                line += enclose;
            } else {
                bool cut = false;
                line += FormatField(value, enclose, fixed, widths[size_t(c - 1)], &cut);
                // Only fixed form looks for line breaks, because there a reader finds the rows by
                // their length. A value that is both cut and broken counts once and is reported as
                // cut.
                const bool lineBreak = value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'));
                if (cut || lineBreak) {
                    ++result.valuesNotFitting;
                    Log(QStringLiteral("Error: row %1, column %2 (%3): ")
                            .arg(result.rowsWritten + 1)
                            .arg(c)
                            .arg(names[size_t(c - 1)])
                        + (cut ? QStringLiteral("the value of %1 characters is wider than the column's %2 and was "
                                                "cut to fit.")
                                     .arg(CharacterCount(value))
                                     .arg(widths[size_t(c - 1)])
                               : QStringLiteral("the value holds a line break, which breaks the fixed-width "
                                                "layout of the file; it was written as it is.")));
                }
            }
            if (c < columns)
                line += separator;
        }
        // Leaves before the write, so a row with an unreadable column does not reach the file in
        // part.
        if (!ok)
            break;
        line += QLatin1String("\r\n");
        if (!WriteLine(file, line)) {
            ok = false;
            break;
        }
        // One report per hundred rows, with the count before the current row: the first row
        // reports 0, the 101st reports 100.
        if (result.rowsWritten % 100 == 0)
            Progress(1, QStringLiteral("Records exported so far: ") + QString::number(result.rowsWritten));
        ++result.rowsWritten;
    }

    if (!ok)
        return finish(false, false);
    Log(QStringLiteral("Total number or rows transferred: ") + QString::number(result.rowsWritten));
    Progress(1, QStringLiteral("Records exported: ") + QString::number(result.rowsWritten));
    if (result.valuesNotFitting > 0) {
        // The rows are all in the file, but not every value as it was.
        Log(QStringLiteral("Error: %1 value(s) did not fit the fixed-width layout; each is named with its row and "
                           "column in the lines before this one.")
                .arg(result.valuesNotFitting));
        // The file is put in place although the result is false, so a caller has to read
        // `fileInPlace` as well as `ok`.
        return finish(false, true);
    }
    TTextExportResult done = finish(true, true);
    // The commit inside `finish` can still fail, so the closing text waits for its outcome.
    if (done.ok) {
        DebugLog(QStringLiteral("Successfully exported ") + QString::number(done.rowsWritten)
                 + QStringLiteral(" row(s) of data"));
        Progress(2, QStringLiteral("Successfully exported ") + QString::number(done.rowsWritten)
                        + QStringLiteral(" in ") + ElapsedText(timer.elapsed()) + QStringLiteral(" minutes."));
    }
    return done;
}
