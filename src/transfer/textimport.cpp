// The text import: the values checked and cut to their columns, the rows
// inserted (in parameter arrays where the driver takes them) and committed in
// steps, the records read and split from a text file or a worksheet, and the
// two import runs.
#include "transfer/textimport.h"
#include "transfer/textimport_p.h"

#include "app/debuglog.h"
#include "app/msgmanager.h"
#include "app/startupsettings.h"
#include "catalog/dbtable.h"
#include "databag/databag.h"
#include "databag/paramarray.h"
#include "dbaccess/catalogrecords.h"
#include "dbaccess/directdb.h"
#include "dbaccess/preparedquery.h"
#include "dbaccess/sqltypeclass.h"
#include "transfer/excelole.h"
#include "transfer/importreadahead.h"
#include "transfer/numbertext.h"
#include "transfer/textfilereader.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace {
// A character column with a declared length: its values are cut to it.
bool HasDeclaredLength(const TDBFields &field)
{
    switch (field.SQLType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
        return field.fSize > 0;
    default:
        return false;
    }
}

// `value` cut to `length` characters (never inside a surrogate pair).
QString CutToCharacters(const QString &value, int length)
{
    qsizetype units = 0;
    for (int c = 0; c < length && units < value.size(); ++c)
        units += (value.at(units).isHighSurrogate() && units + 1 < value.size()) ? 2 : 1;
    return value.left(units);
}

qsizetype CharacterCount(const QString &value)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < value.size(); ++i)
        if (!value.at(i).isLowSurrogate())
            ++n;
    return n;
}

// Digits of `text` from `at` on as a number; -1 when any is no digit.
int Digits(QStringView text, qsizetype at, qsizetype count)
{
    int n = 0;
    for (qsizetype k = at; k < at + count; ++k) {
        const char16_t c = text[k].unicode();
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// "hh:mm", "hh:mm:ss" or "hh:mm:ss.f" (up to 9 digits of fraction).
bool IsIsoTime(QStringView t)
{
    if (t.size() != 5 && (t.size() < 8 || (t.size() > 8 && (t[8] != QLatin1Char('.') || t.size() < 10 || t.size() > 18))))
        return false;
    if (t[2] != QLatin1Char(':') || (t.size() >= 8 && t[5] != QLatin1Char(':')))
        return false;
    const int h = Digits(t, 0, 2), m = Digits(t, 3, 2);
    const int sec = t.size() >= 8 ? Digits(t, 6, 2) : 0;
    if (h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 59)
        return false;
    return t.size() <= 9 || Digits(t, 9, t.size() - 9) >= 0;
}

// "yyyy-mm-dd" naming a real day.
bool IsIsoDate(QStringView d)
{
    if (d.size() != 10 || d[4] != QLatin1Char('-') || d[7] != QLatin1Char('-'))
        return false;
    const int y = Digits(d, 0, 4), m = Digits(d, 5, 2), day = Digits(d, 8, 2);
    return y >= 0 && m >= 0 && day >= 0 && QDate(y, m, day).isValid();
}

// An ISO date, time or timestamp text for a column of `sqlType`, the date
// and time apart by a blank; none when the text is no such value.
std::optional<QString> IsoDateTime(const QString &value, qint16 sqlType)
{
    if (sqlType == SQL_TYPE_TIME || sqlType == SQL_TIME)
        return IsIsoTime(value) ? std::optional<QString>(value) : std::nullopt;
    qsizetype gap = value.indexOf(QLatin1Char(' '));
    const qsizetype t = value.indexOf(QLatin1Char('T'));
    if (t >= 0 && (gap < 0 || t < gap))
        gap = t;
    if (gap < 0)
        return IsIsoDate(value) ? std::optional<QString>(value) : std::nullopt;
    const QStringView date = QStringView(value).left(gap);
    const QStringView time = QStringView(value).mid(gap + 1).trimmed();
    if (!IsIsoDate(date) || !IsIsoTime(time))
        return std::nullopt;
    // Already in that form: the text itself, not a copy.
    if (value.at(gap) == QLatin1Char(' ') && time.size() == value.size() - gap - 1)
        return value;
    return date.toString() + QLatin1Char(' ') + time.toString();
}

// Rows of one commit while the connection auto-commits. Each commit waits
// for the database's flush to disk, which a busy machine makes slow: ten
// thousand rows keep that wait a small part of the run (the rows of a batch
// are kept only until their array has gone through).
constexpr int ImportCommitRows = 10000;
// A value longer than this goes in a row of its own, not in an array.
constexpr qsizetype kImportArrayValueChars = 32768;

bool AutoCommitOn(TDirectDB *db)
{
    SQLULEN mode = SQL_AUTOCOMMIT_ON;
    const SQLRETURN rc = SQLGetConnectAttr(db->ConnectionHandle(), SQL_ATTR_AUTOCOMMIT, &mode, SQL_IS_UINTEGER, nullptr);
    return !SQL_SUCCEEDED(rc) || mode == SQL_AUTOCOMMIT_ON;
}

bool SetAutoCommit(TDirectDB *db, bool on)
{
    return SQL_SUCCEEDED(SQLSetConnectAttr(db->ConnectionHandle(), SQL_ATTR_AUTOCOMMIT,
                                           reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF),
                                           SQL_IS_UINTEGER));
}

struct TRowOutcome {
    bool ok = true;
    QString error;
};

// The values of one line of a fixed-width file.
QStringList SplitFixed(const QString &line, const QString &startPos, int fieldCount)
{
    QStringList values;
    const QStringList pieces = startPos.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (qsizetype p = 0; p + 1 < pieces.size() && values.size() < fieldCount; p += 2) {
        const int start = pieces.at(p).trimmed().toInt();
        const int length = pieces.at(p + 1).trimmed().toInt();
        if (start > 0 && length > 0)
            values.append(line.mid(start - 1, length));
        else
            values.append(ImportNullMarker());
    }
    return values;
}
} // namespace

namespace {
// The inserting half of an import run, the same for text files and
// worksheets: the target table, the prepared INSERT, each value checked and
// converted by its column's type, rows committed in batches while the
// connection auto-commits, failures counted against the error limit.
class TImportRun
{
public:
    explicit TImportRun(TTextImporter &request) : m_request(request), m_db(request.connection) {}
    ~TImportRun() { Finish(); }

    // Opens the table and prepares the INSERT; false (with the error
    // logged and in `lastError`) when the run cannot start.
    bool Start()
    {
        m_table = std::make_unique<TDBTable>(m_db);
        m_table->OpenByQualifiedName(m_request.plugin, m_request.targetTableName, true);
        if (!m_table->IsFound() || !m_table->holder->fields)
            return Fail(QStringLiteral("The table ") + m_request.targetTableName + QStringLiteral(" was not found."));
        m_fields = m_table->holder->fields;
        m_fieldCount = m_request.fieldCount;
        if (m_fieldCount < 1 || m_fieldCount > m_fields->size())
            return Fail(QStringLiteral("%1 fields cannot go into the table %2, which has %3 columns.")
                            .arg(m_fieldCount)
                            .arg(m_table->GetQualifiedName())
                            .arg(m_fields->size()));
        const QString sql = BuildParameterizedInsert(m_db, m_table.get(), m_fieldCount);
        m_hold = std::make_unique<TConnectionBusyHold>(m_db);
        m_query = std::make_unique<TPreparedQuery>(m_db);
        if (!m_query->Prepare(sql, m_fieldCount, true))
            return Fail(QStringLiteral("Unable to prepare INSERT statement. ") + m_query->GetLastError());
        // In auto-commit mode rows are committed in batches; in manual-commit
        // mode the user's transaction is left to the user.
        m_batching = AutoCommitOn(m_db) && SetAutoCommit(m_db, false);
        // While batching, the rows of a batch go to the driver as one array
        // of parameters where it takes arrays (binary columns aside).
        m_arrays = m_batching && m_query->TakesArrays();
        // The SQLite driver takes narrow text as the UTF-8 it stores, so the
        // values need not be widened for it to narrow them again.
        const bool narrow = TOdbcLink::IsSqliteDriver(m_db->driverName);
        for (int i = 0; m_arrays && i < m_fieldCount; ++i) {
            const qint16 type = m_fields->at(i)->SQLType;
            m_arrays = GetSQLTypeClass(type) != kTypeClassBinary;
            TParamArrayColumn col;
            col.sqlType = type;
            col.narrow = narrow;
            col.countDigits = type == SQL_DECIMAL || type == SQL_NUMERIC || type == SQL_FLOAT || type == SQL_REAL
                              || type == SQL_DOUBLE;
            m_columns.push_back(std::move(col));
        }
        if (!m_arrays)
            m_columns.clear();
        // Whole groups of rows go as statements of several value lists.
        m_sql = sql;
        // As many rows per statement as the parameter limit allows (the
        // driver may compile the statement again for each element, and larger
        // statements cost less per row), a whole number of them per commit
        // so that no batch needs the one-row statement for its last rows.
        m_oneByOne = TOdbcLink::RunsArraysAsText(m_db->driverName);
        if (m_arrays) {
            m_perStatement = RowsPerMultiRowInsert(ImportCommitRows, m_fieldCount);
            while (ImportCommitRows % m_perStatement != 0)
                --m_perStatement;
        }
        m_started = true;
        return true;
    }

    int FieldCount() const { return m_fieldCount; }
    qint64 Inserted() const { return m_inserted; }
    // Worksheet values of date columns may be date serial numbers.
    void TakeDateSerials(bool date1904)
    {
        m_serials = true;
        m_date1904 = date1904;
    }

    // Checks and converts the values of line (or row) `line` for their
    // columns, in place; the failure of the first value that fails, or
    // `outcome` when that already holds one. Values taken anyway (cut to
    // their column) add an error to `notes`. Reads the columns only, so the
    // reading thread converts while this one inserts.
    TRowOutcome Convert(QStringList &values, qint64 line, TRowOutcome outcome, QStringList &notes) const
    {
        while (values.size() < m_fieldCount)
            values.append(ImportNullMarker());
        for (int i = 0; outcome.ok && i < m_fieldCount; ++i) {
            const TDBFields &field = *m_fields->at(i);
            QString value = values.at(i);
            const quint8 kind = GetSQLTypeClass(field.SQLType);
            if (value != ImportNullMarker() && kind != kTypeClassCharacter && kind != kTypeClassBinary) {
                value = value.trimmed();
                if (value.isEmpty())
                    value = ImportNullMarker();
            }
            if (value == ImportNullMarker()) {
                // bound as NULL
            } else if (kind == kTypeClassNumeric) {
                bool ok = false;
                const double number = CLocaleToDouble(value, &ok);
                if (!ok || !std::isfinite(number))
                    return {false, QStringLiteral("Line %1, column %2: \"%3\" is not a valid numeric value.")
                                       .arg(line)
                                       .arg(i + 1)
                                       .arg(value.left(100))};
            } else if (kind == kTypeClassDateTime) {
                bool isNumber = false;
                const double serial = m_serials ? CLocaleToDouble(value, &isNumber) : 0.0;
                if (isNumber && serial != 0.0) {
                    const QString text = ExcelSerialToText(serial, m_date1904,
                                                           field.SQLType == SQL_TYPE_TIME || field.SQLType == SQL_TIME);
                    if (!text.isEmpty())
                        value = text;
                }
                const std::optional<QString> iso = IsoDateTime(value, field.SQLType);
                if (!iso)
                    return {false, QStringLiteral("Line %1, column %2: \"%3\" is not a valid date or time.")
                                       .arg(line)
                                       .arg(i + 1)
                                       .arg(value.left(100))};
                value = *iso;
            } else {
                if (kind == kTypeClassCharacter && HasDeclaredLength(field) && CharacterCount(value) > field.fSize) {
                    value = CutToCharacters(value, field.fSize);
                    notes.append(QStringLiteral("Line %1, column %2: the value is longer than the column's %3 "
                                                "characters; it was cut to them.")
                                     .arg(line)
                                     .arg(i + 1)
                                     .arg(field.fSize));
                }
            }
            values[i] = value;
        }
        return outcome;
    }

    // Checks, converts and inserts the values of line (or row) `line`, or
    // fails it with `outcome` when that already holds a failure. False when
    // the run must end (the error limit passed, a commit failed).
    bool Insert(QStringList values, qint64 line, TRowOutcome outcome = {})
    {
        QStringList notes;
        outcome = Convert(values, line, std::move(outcome), notes);
        for (const QString &note : notes)
            LogError(note);
        return Send(std::move(values), line, std::move(outcome));
    }

    // Inserts values converted by Convert, or fails the line with
    // `outcome`; false when the run must end.
    bool Send(const QStringList &values, qint64 line, TRowOutcome outcome)
    {
        if (outcome.ok && m_arrays) {
            if (!Stage(values, line))
                return false;
        } else if (outcome.ok) {
            QString error;
            if (Execute(values, line, &error)) {
                ++m_inserted;
                if (m_batching) {
                    m_batch.push_back({line, values});
                    if (qint64(m_batch.size()) >= ImportCommitRows && !Commit())
                        return false;
                }
            } else {
                outcome = {false, error};
                if (m_batching) {
                    // The batch goes back and its good rows are sent again,
                    // so that the failed row fails alone.
                    m_db->EndTransaction(false);
                    for (const auto &[number, row] : m_batch) {
                        QString again;
                        if (!Execute(row, number, &again)) {
                            --m_inserted;
                            LogError(again);
                        }
                    }
                }
            }
        }
        if (!outcome.ok) {
            // The staged rows before this one go first, so that failures
            // are logged and counted in the order of their lines.
            if (m_arrays && !Flush())
                return false;
            return CountFailure(outcome.error);
        }
        return true;
    }

    // Commits what is left and writes the debug log's summary.
    void Finish()
    {
        if (!m_started)
            return;
        m_started = false;
        if (m_batching) {
            if (m_arrays)
                Flush();
            if (!m_batch.empty())
                Commit();
            SetAutoCommit(m_db, true);
        }
        if (m_inserted > 0)
            DebugLog(QStringLiteral("Inserted %1 rows in %2").arg(m_inserted).arg(m_table->GetQualifiedName()));
        else
            DebugLog(QStringLiteral("Unable to insert any rows in ") + m_table->GetQualifiedName());
    }

private:
    bool Fail(const QString &text)
    {
        m_request.lastError = text;
        LogError(text);
        return false;
    }

    // A failed line logged and counted; false when it passes the error limit.
    bool CountFailure(const QString &error)
    {
        LogError(error);
        if (++m_failed > GlobalMaxErrorsInExport) {
            m_request.lastError = QStringLiteral("The import ended after %1 failed lines.").arg(m_failed);
            LogError(m_request.lastError);
            return false;
        }
        return true;
    }

    // Adds a row of converted values to the staged rows, sending them when
    // a batch is full. A very long value sends its row alone.
    bool Stage(const QStringList &values, qint64 line)
    {
        qint64 width = 0;
        bool tooLong = false;
        for (int i = 0; i < m_fieldCount; ++i) {
            const qsizetype length = values.at(i) == ImportNullMarker() ? 0 : values.at(i).size();
            tooLong = tooLong || length > kImportArrayValueChars;
            width += (std::max<qint64>(m_columns[size_t(i)].widest, length) + 1) * qint64(sizeof(char16_t));
        }
        if (!m_staged.empty() && (tooLong || width * qint64(m_staged.size() + 1) > kParamArrayGroupBytes))
            if (!Flush())
                return false;
        ++m_inserted;
        if (tooLong) {
            QString error;
            if (!Execute(values, line, &error)) {
                --m_inserted;
                return CountFailure(error);
            }
            m_batch.push_back({line, values});
        } else {
            for (int i = 0; i < m_fieldCount; ++i) {
                if (values.at(i) == ImportNullMarker())
                    m_columns[size_t(i)].AddNull();
                else
                    m_columns[size_t(i)].AddText(values.at(i));
            }
            m_staged.push_back(line);
        }
        if (qint64(m_batch.size() + m_staged.size()) >= ImportCommitRows)
            return Flush();
        return true;
    }

    // Sends the staged rows as one array and commits the batch. When the
    // array fails, the batch goes back and its rows are sent again one by
    // one, so that a failed row fails alone (counted and logged by its
    // line). False when the run must end.
    bool Flush()
    {
        const qint64 rows = qint64(m_staged.size());
        // Whole statements of several rows, then the rest with the
        // statement of one row.
        if (m_perStatement > 1 && rows >= m_perStatement && !PrepareRows(m_perStatement))
            m_perStatement = 1;
        const qint64 full = m_perStatement > 1 ? rows / m_perStatement : 0;
        // As one array of them, or one after another where the driver would
        // write the array out as text.
        bool ok = true;
        if (m_oneByOne)
            for (qint64 e = 0; ok && e < full; ++e)
                ok = RunParamArray(m_query.get(), m_db, m_columns, e * m_perStatement, m_perStatement, 1);
        else
            ok = full == 0 || RunParamArray(m_query.get(), m_db, m_columns, 0, m_perStatement, full);
        if (ok && rows > full * m_perStatement)
            ok = PrepareRows(1)
                 && RunParamArray(m_query.get(), m_db, m_columns, full * m_perStatement, 1, rows - full * m_perStatement);
        if (ok && qint64(m_batch.size()) + rows >= ImportCommitRows) {
            // Committed at once: no row of the batch is needed again.
            ClearStaged();
            return Commit(rows);
        }
        // The staged rows' values, from the columns they were staged in,
        // for sending them again.
        std::vector<std::pair<qint64, QStringList>> again;
        std::vector<std::pair<qint64, QStringList>> &sent = ok ? m_batch : again;
        if (!ok)
            again.swap(m_batch);
        for (qint64 k = 0; k < rows; ++k) {
            QStringList values;
            values.reserve(m_fieldCount);
            for (const TParamArrayColumn &col : m_columns)
                values.append(col.IsNull(k) ? ImportNullMarker() : col.TextAt(k));
            sent.push_back({m_staged[size_t(k)], std::move(values)});
        }
        ClearStaged();
        if (!ok) {
            DebugLog(QStringLiteral("An array of %1 rows failed: ").arg(rows) + m_query->GetLastError());
            m_db->EndTransaction(false);
            // The rows in their lines' order (a row sent alone comes before
            // the staged rows of its batch, but may follow some).
            std::stable_sort(again.begin(), again.end(),
                             [](const auto &a, const auto &b) { return a.first < b.first; });
            for (size_t k = 0; k < again.size(); ++k) {
                QString error;
                if (Execute(again[k].second, again[k].first, &error)) {
                    m_batch.push_back(std::move(again[k]));
                    continue;
                }
                --m_inserted;
                if (!CountFailure(error)) {
                    // The rows after the last allowed failure are not sent.
                    m_inserted -= qint64(again.size() - k - 1);
                    return false;
                }
            }
        }
        if (qint64(m_batch.size()) >= ImportCommitRows)
            return Commit();
        return true;
    }

    void ClearStaged()
    {
        for (TParamArrayColumn &col : m_columns)
            col.Clear();
        m_staged.clear();
    }

    // The INSERT prepared for statements of `rows` rows.
    bool PrepareRows(qint64 rows)
    {
        if (m_preparedRows == rows)
            return true;
        m_preparedRows = 0;
        if (!m_query->Prepare(MultiRowInsert(m_sql, rows), int(rows) * m_fieldCount, true))
            return false;
        m_preparedRows = rows;
        return true;
    }

    // One row's converted values bound and executed.
    bool Execute(const QStringList &row, qint64 line, QString *error)
    {
        if (!PrepareRows(1)) {
            *error = QStringLiteral("Unable to insert data. Line %1. Error: ").arg(line) + m_query->GetLastError();
            return false;
        }
        for (int i = 0; i < m_fieldCount; ++i) {
            const qint16 type = m_fields->at(i)->SQLType;
            const bool bound = row.at(i) == ImportNullMarker() ? m_query->BindNull(i + 1, type)
                                                                : m_query->BindValue(i + 1, row.at(i), type);
            if (!bound) {
                *error = QStringLiteral("Line %1, column %2 could not be bound. ").arg(line).arg(i + 1)
                         + m_query->GetLastError();
                return false;
            }
        }
        if (m_query->Execute())
            return true;
        *error = QStringLiteral("Unable to insert data. Line %1. Error: ").arg(line) + m_query->GetLastError();
        return false;
    }

    // Commits the batch and `unkept` more rows sent since without keeping
    // their values.
    bool Commit(qint64 unkept = 0)
    {
        if (!m_db->EndTransaction(true)) {
            m_inserted -= qint64(m_batch.size()) + unkept;
            m_request.lastError = QStringLiteral("The rows could not be committed. ") + m_db->GetErrorListText(true);
            LogError(m_request.lastError);
            m_batch.clear();
            return false;
        }
        m_batch.clear();
        return true;
    }

    TTextImporter &m_request;
    TDirectDB *m_db;
    std::unique_ptr<TDBTable> m_table;
    const QList<TDBFields *> *m_fields = nullptr;
    int m_fieldCount = 0;
    std::unique_ptr<TConnectionBusyHold> m_hold;
    std::unique_ptr<TPreparedQuery> m_query;
    bool m_batching = false;
    bool m_arrays = false;
    std::vector<TParamArrayColumn> m_columns;
    QString m_sql;              // the INSERT of one row
    qint64 m_preparedRows = 1;  // rows of the statement m_query holds
    qint64 m_perStatement = 1;  // rows of one statement in an array
    bool m_oneByOne = false;    // the array's statements run one by one
    std::vector<qint64> m_staged; // lines of the rows in m_columns, not sent yet
    bool m_started = false;
    bool m_serials = false;
    bool m_date1904 = false;
    std::vector<std::pair<qint64, QStringList>> m_batch;
    qint64 m_inserted = 0;
    qint64 m_failed = 0;
};
} // namespace

namespace {
// The run of `request` cannot start: `text` logged and in `lastError`; -1.
qint64 FailImport(TTextImporter &request, const QString &text)
{
    request.lastError = text;
    LogError(text);
    return -1;
}

// A new run of `request`: no error, no stop; false (failed as FailImport)
// without a connection.
bool ImportCanStart(TTextImporter &request)
{
    request.lastError.clear();
    request.stopRequested = false;
    if (request.connection && request.connection->connected)
        return true;
    FailImport(request, QStringLiteral("There is no connection to import into."));
    return false;
}
} // namespace

namespace {
// Records of a text file handed over by the read-ahead ring at a time.
constexpr size_t kImportBlockRecords = 256;

// Whether a quoted value is still open at the end of a record that grows a
// line at a time, by the splitter's rules (a value that starts with the quote
// runs to the matching one; a doubled quote stays inside). Each call goes on
// from where the last one stopped, so a quote that never closes costs the
// length of the record, not its square.
class TOpenQuote
{
public:
    TOpenQuote(const QString &delimiter, QChar quote) : m_delimiter(delimiter), m_quote(quote) {}
    bool Open(const QString &record)
    {
        const QStringView text(record);
        const qsizetype n = text.size();
        while (m_pos < n) {
            if (m_state == ValueStart) {
                const bool quoted = !m_quote.isNull() && text[m_pos] == m_quote;
                m_state = quoted ? Quoted : Plain;
                m_pos += quoted ? 1 : 0;
            } else if (m_state == Plain) {
                const qsizetype d = m_delimiter.isEmpty() ? -1 : text.indexOf(m_delimiter, m_pos);
                m_pos = d < 0 ? n : d + m_delimiter.size();
                m_state = d < 0 ? Plain : ValueStart;
            } else {
                const qsizetype q = text.indexOf(m_quote, m_pos);
                if (q < 0)
                    m_pos = n;
                else if (q + 1 < n && text[q + 1] == m_quote)
                    m_pos = q + 2;
                else {
                    m_pos = q + 1;
                    m_state = Plain;
                }
            }
        }
        return m_state == Quoted;
    }

private:
    enum { ValueStart, Plain, Quoted } m_state = ValueStart;
    QString m_delimiter;
    QChar m_quote;
    qsizetype m_pos = 0;
};

// The reading half of a text import, run on the read-ahead thread: each
// record read, split and converted (or failed) in the file's order, until
// the file ends, a line passes the line limit, or the ring ends.
void ReadRecords(const TTextImporter &request, TTextFileReader &reader, const TImportRun &run,
                 TImportReadAhead &ahead)
{
    const int fieldCount = run.FieldCount();
    const TDelimitedSplitter splitter(request.delimiter, request.textQualifier);
    qint64 lineNumber = 0;
    TImportReadAhead::Block *block = nullptr;
    const auto handOver = [&](bool last, qint64 tooLongLine) {
        block->last = last;
        block->tooLongLine = tooLongLine;
        block->position = reader.Position();
        ahead.Hand(block);
        block = nullptr;
    };
    for (;;) {
        if (!block && !(block = ahead.Fill()))
            return;
        QString line;
        qint64 count = 0;
        bool hasNul = false;
        TTextFileReader::TResult r = reader.ReadLine(line, count, &hasNul);
        if (r == TTextFileReader::End)
            return handOver(true, 0);
        ++lineNumber;
        if (r == TTextFileReader::TooLong)
            return handOver(true, lineNumber);
        const qint64 firstLine = lineNumber;
        if (line.trimmed().isEmpty() || lineNumber < request.firstRowToImport)
            continue;
        TImportRecord &record = block->records[block->count];
        QStringList &values = record.values;
        values.clear();
        values.reserve(fieldCount + 1);
        record.notes.clear();
        TRowOutcome outcome;
        if (hasNul)
            outcome = {false, QStringLiteral("Line %1 holds a NUL character.").arg(firstLine)};
        bool tooLong = false;
        if (request.isDelimited) {
            QList<bool> quoted;
            quoted.reserve(fieldCount + 1);
            // A quoted value may hold line breaks: the record goes on over the
            // next lines until its quote closes, and is split once whole. A
            // record longer than a line may be ends the run as such a line does.
            TOpenQuote open(request.delimiter, splitter.Qualifier());
            while (open.Open(line)) {
                const QLatin1StringView lineEnd = reader.LineEnd();
                QString more;
                bool nul = false;
                const auto next = line.size() > TTextFileReader::MaxLineBytes
                                      ? TTextFileReader::TooLong
                                      : reader.ReadLine(more, count, &nul);
                if (next != TTextFileReader::Line) {
                    outcome = {false, QStringLiteral("Line %1: a quoted value is not closed.").arg(firstLine)};
                    tooLong = next == TTextFileReader::TooLong;
                    break;
                }
                ++lineNumber;
                if (nul && outcome.ok)
                    outcome = {false, QStringLiteral("Line %1 holds a NUL character.").arg(lineNumber)};
                line += lineEnd + more;
            }
            splitter.Split(line, values, &quoted);
            if (outcome.ok) {
                // Empty tokens past the last field are no mismatch.
                qsizetype used = values.size();
                while (used > fieldCount && values.at(used - 1).isEmpty() && !quoted.at(used - 1))
                    --used;
                if (used != fieldCount)
                    outcome = {false, QStringLiteral("Line %1 holds %2 fields, not %3.")
                                          .arg(firstLine)
                                          .arg(used)
                                          .arg(fieldCount)};
                for (qsizetype k = 0; k < fieldCount && k < values.size(); ++k)
                    if (values.at(k).isEmpty() && !quoted.at(k))
                        values[k] = ImportNullMarker();
            }
        } else {
            values = SplitFixed(line, request.fieldStartPos, fieldCount);
            while (values.size() < fieldCount)
                values.append(QString());
        }
        outcome = run.Convert(values, firstLine, std::move(outcome), record.notes);
        record.line = firstLine;
        record.position = reader.Position();
        record.ok = outcome.ok;
        record.error = std::move(outcome.error);
        ++block->count;
        // The record whose quote never closed before a line too long is the
        // run's last.
        if (tooLong)
            return handOver(true, firstLine);
        if (block->count == block->records.size())
            handOver(false, 0);
    }
}
} // namespace

qint64 ImportTextFile(TTextImporter &request, const TImportProgress &progress)
{
    const auto fail = [&](const QString &text) { return FailImport(request, text); };
    if (!ImportCanStart(request))
        return -1;
    TTextFileReader reader(request.sourceFileName);
    if (!reader.IsOpen())
        return fail(QStringLiteral("Unable to open the file ") + request.sourceFileName + QStringLiteral("."));
    TImportRun run(request);
    if (!run.Start())
        return -1;
    if (request.linesToSkip > 0) {
        if (progress)
            progress(-2, request.linesToSkip);
        reader.SkipLines(request.linesToSkip);
    }
    if (progress)
        progress(-1, 0);
    const qint64 size = reader.Size();
    // The file is read, split and converted on a second thread meanwhile.
    TImportReadAhead ahead(kImportBlockRecords, 4);
    ahead.Start([&] { ReadRecords(request, reader, run, ahead); });
    int lastPercent = -1;
    qint64 position = 0;
    bool ended = false;
    while (!ended) {
        TImportReadAhead::Block *block = ahead.Take();
        if (!block)
            break;
        for (size_t k = 0; k < block->count && !ended; ++k) {
            if (request.stopRequested) {
                ended = true;
                break;
            }
            TImportRecord &record = block->records[k];
            for (const QString &note : record.notes)
                LogError(note);
            if (!run.Send(record.values, record.line, {record.ok, record.error})) {
                ended = true;
                break;
            }
            position = record.position;
            if (progress) {
                const int percent = size > 0 ? int(position * 100 / size) : 0;
                if (percent > lastPercent || run.Inserted() % 100 == 0) {
                    progress(percent, run.Inserted());
                    lastPercent = percent;
                }
            }
        }
        if (!ended && block->last) {
            ended = true;
            position = block->position;
            if (block->tooLongLine > 0) {
                request.lastError =
                    QStringLiteral("Line %1 holds more than %2 bytes; the import stopped there after %3 rows.")
                        .arg(block->tooLongLine)
                        .arg(TTextFileReader::MaxLineBytes)
                        .arg(run.Inserted());
                LogError(request.lastError);
            }
        }
        ahead.Give(block);
    }
    ahead.End();
    run.Finish();
    if (progress)
        progress(size > 0 ? int(position * 100 / size) : 100, run.Inserted());
    return run.Inserted();
}

qint64 ImportWorksheet(TTextImporter &request, TExcelOLE &workbook, const TImportProgress &progress)
{
    const auto fail = [&](const QString &text) { return FailImport(request, text); };
    if (!ImportCanStart(request))
        return -1;
    const QString sheet = request.textQualifier;
    if (!workbook.IsValid())
        return fail(QStringLiteral("The workbook ") + request.sourceFileName + QStringLiteral(" is not open."));
    if (workbook.GetWorksheet(sheet) < 0)
        return fail(workbook.GetLastError());
    TImportRun run(request);
    if (!run.Start())
        return -1;
    run.TakeDateSerials(workbook.Date1904());
    const int fieldCount = run.FieldCount();
    // Row numbers stay within a worksheet's, whatever the request asks.
    constexpr int kLastRow = 1048576;
    int row = request.linesToSkip == -1 ? 0 : 1 + std::clamp(request.linesToSkip, 0, kLastRow);
    if (progress)
        progress(-1, 0);
    qint64 taken = 0;
    QStringList values;
    // Every row the sheet holds up to its last; the numbers between two rows
    // it holds are passed over at once.
    while (!request.stopRequested && (request.rowsToImport <= 0 || taken < request.rowsToImport)) {
        row = std::max(row + 1, std::min(request.firstRowToImport, kLastRow + 1));
        if (row > kLastRow) {
            // No row follows the last a sheet has: one that does is damage.
            if (workbook.NextRow(sheet, row) < 0) {
                request.lastError = workbook.GetLastError();
                LogError(request.lastError);
            }
            break;
        }
        bool failed = false;
        const bool any = workbook.ReadRow(sheet, values, row, fieldCount, &failed);
        if (failed) {
            request.lastError = workbook.GetLastError();
            LogError(request.lastError);
            break;
        }
        if (!any) {
            if (workbook.IsPastLastRow(sheet, row))
                break;
            const int next = workbook.NextRow(sheet, row + 1);
            if (next < 0) {
                request.lastError = workbook.GetLastError();
                LogError(request.lastError);
                break;
            }
            if (next == 0)
                break;
            row = next - 1;
            continue;
        }
        ++taken;
        for (QString &value : values)
            if (value.isEmpty())
                value = ImportNullMarker();
        if (!run.Insert(values, row))
            break;
        if (progress && run.Inserted() % 10 == 0)
            progress(0, run.Inserted());
    }
    run.Finish();
    // Formulas whose value the workbook does not hold came in as NULL: said, with their cells.
    if (const QList<QPoint> cells = workbook.FormulaCellsWithoutValue(sheet); !cells.isEmpty()) {
        QStringList places;
        for (qsizetype i = 0; i < cells.size() && i < 10; ++i)
            places << QStringLiteral("(row %1, column %2)").arg(cells.at(i).y()).arg(cells.at(i).x());
        if (cells.size() > 10)
            places << QStringLiteral("and %1 more").arg(cells.size() - 10);
        LogError(QStringLiteral("%1 cell(s) of the worksheet hold a formula without a stored value (the workbook was "
                                "saved by a program that did not compute it) and were imported as NULL: ")
                     .arg(cells.size())
                 + places.join(QStringLiteral(", ")));
    }
    if (progress)
        progress(0, run.Inserted());
    return run.Inserted();
}
