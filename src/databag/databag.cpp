#include "databag/databag.h"
#include "databag/databag_p.h"
#include "databag/databagnames.h"
#include "databag/sessiontimezone.h"

#include "app/binfield.h"
#include "dbaccess/columntypemap.h"
#include "app/datafolder.h"
#include "app/debuglog.h"
#include "app/msgmanager.h"
#include "app/runstatus.h"
#include "app/settingsstore.h"
#include "app/startupsettings.h"
#include "app/tabrixconfig.h"
#include "app/textutil.h"
#include "catalog/dbtable.h"
#include "dbaccess/catalogrecords.h"
#include "dbaccess/directdb.h"
#include "dbaccess/odbctext.h"
#include "dbaccess/preparedquery.h"
#include "dbaccess/sqltypeclass.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUtf8StringView>

#include <cmath>
#include <cstring>
#include <vector>
#include <limits>

#include <sql.h>
#include <sqlext.h>

namespace {
// The smallest column record: five empty texts, six integers, three flags.
constexpr qint64 kMinColumnRecordBytes = 14 * 4;

// A column record whose fifth text (written "futureUse" otherwise) is this
// mark holds texts that read as the NULL marker: each of its values that is
// the marker followed by one or more "$" is the text with one "$" less.
// Bags without the mark read as they always did.
const QByteArray kEscapedColumnMark = QByteArrayLiteral("$$$ESC$$$");

// True when `text` is the NULL marker followed by nothing but "$".
bool IsMarkerLike(QByteArrayView text)
{
    static const QByteArray marker = QByteArrayLiteral("$$$NULL$$$");
    if (!text.startsWith(marker))
        return false;
    for (qsizetype i = marker.size(); i < text.size(); ++i)
        if (text[i] != '$')
            return false;
    return true;
}

// The offset of the fifth text's bytes of a column record written from
// `field` (four counted texts before it: name, type name, default, the
// auto-increment text of 10 bytes; then the length of the fifth).
qint64 FifthTextBytesOffset(const TDBFields &field)
{
    return 4 + field.Name.toUtf8().size() + 4 + field.TypeName.toUtf8().size() + 4
           + field.defaultValue.toUtf8().size() + 4 + 10 + 4;
}

// A column record whose fifth text is this mark holds timestamps with time
// zone written as UTC times with the offset "+00" (the source session was
// set to UTC while they were read). Bags without it hold the source
// session's local times, as they always did.
const QByteArray kUtcColumnMark = QByteArrayLiteral("$$$UTC$$$");
static_assert(sizeof("$$$UTC$$$") == sizeof("$$$ESC$$$"), "marks replace a text of one length");

// The mark the column record at `start` of `file` carries (empty for none);
// the file's position is left as it was.
QByteArray ColumnMark(QIODevice &file, qint64 start)
{
    const qint64 back = file.pos();
    qint64 at = start;
    QByteArray mark;
    for (int i = 0; i < 4 && file.seek(at); ++i) {
        qint32 n = 0;
        if (ReadIntField(file, n) != 4 || n < 0)
            break;
        at += 4 + n;
        if (i == 3 && file.seek(at)) {
            qint32 length = 0;
            if (ReadIntField(file, length) == 4 && length == kEscapedColumnMark.size()) {
                const QByteArray text = file.read(length);
                if (text == kEscapedColumnMark || text == kUtcColumnMark)
                    mark = text;
            }
        }
    }
    file.seek(back);
    return mark;
}

// A double as the shortest text that reads back as it, "-0" for minus zero.
QByteArray DoubleText(double d)
{
    if (d == 0 && std::signbit(d))
        return QByteArrayLiteral("-0");
    return QString::number(d, 'g', QLocale::FloatingPointShortest).toLatin1();
}

// Marks a real value that the SQLite source gives as 17 significant digits
// (its driver gives 15, which read back as another double).
constexpr QChar kExactRealMark = QChar(1);

// UTF-8, or Latin-1 for bytes that are no valid UTF-8 (bags of older writers).
QString DecodeText(const QByteArray &bytes)
{
    if (QUtf8StringView(bytes).isValidUtf8()) {
        // A leading byte-order mark is part of the value (fromUtf8 drops it).
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        return decoder.decode(bytes);
    }
    return QString::fromLatin1(bytes);
}

int ReadText(QIODevice &device, QString *value)
{
    QByteArray bytes;
    const int got = ReadCountedBytes(device, bytes);
    if (got >= 0)
        *value = DecodeText(bytes);
    return got;
}

// The moment as a date serial number: days since 30 December 1899, the
// fraction the time of day.
double DateSerialNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    return double(QDate(1899, 12, 30).daysTo(now.date())) + now.time().msecsSinceStartOfDay() / 86400000.0;
}

const char *EscapeOpening(qint16 t)
{
    switch (t) {
    case 9:
    case 91:
        return "{d '";
    case 10:
    case 92:
        return "{t '";
    case 11:
    case 93:
        return "{ts '";
    default:
        return nullptr;
    }
}

// Reads a binary value whole in pieces; false on a read failure or when it
// passes `limit` bytes (`tooLong` set).
bool ReadBinaryValue(TDirectDB *db, SQLHSTMT stmt, int column, qint64 limit, QByteArray *value, bool *isNull,
                     bool *tooLong)
{
    value->clear();
    *isNull = false;
    *tooLong = false;
    char buffer[65536];
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(stmt, SQLUSMALLINT(column), SQL_C_BINARY, buffer, sizeof buffer, &indicator);
        if (rc == SQL_NO_DATA)
            return true;
        if (!SQL_SUCCEEDED(rc)) {
            db->ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, false);
            return false;
        }
        if (indicator == SQL_NULL_DATA) {
            *isNull = true;
            return true;
        }
        const qint64 piece = (indicator == SQL_NO_TOTAL || indicator > qint64(sizeof buffer)) ? qint64(sizeof buffer)
                                                                                              : qint64(indicator);
        value->append(buffer, piece);
        if (value->size() > limit) {
            *tooLong = true;
            return false;
        }
        if (rc == SQL_SUCCESS)
            return true;
    }
}

// Reads a text value whole in pieces as UTF-16; false on a read failure or
// when its UTF-8 form may pass `limit` bytes (`tooLong` set).
bool ReadTextValue(TDirectDB *db, SQLHSTMT stmt, int column, qint64 limit, QString *value, bool *isNull,
                   bool *tooLong)
{
    static thread_local std::vector<SQLWCHAR> buffer(32768);
    const SQLLEN bytes = SQLLEN(buffer.size() * sizeof(SQLWCHAR));
    const qsizetype room = qsizetype(buffer.size()) - 1; // characters besides the terminator
    value->resize(0);
    *isNull = false;
    *tooLong = false;
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(stmt, SQLUSMALLINT(column), SQL_C_WCHAR, buffer.data(), bytes, &indicator);
        if (rc == SQL_NO_DATA)
            return true;
        if (!SQL_SUCCEEDED(rc)) {
            db->ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, false);
            return false;
        }
        if (indicator == SQL_NULL_DATA) {
            *isNull = true;
            return true;
        }
        const qsizetype chars = (indicator == SQL_NO_TOTAL || indicator / 2 > room) ? room : qsizetype(indicator / 2);
        value->append(reinterpret_cast<const QChar *>(buffer.data()), chars);
        // Up to three bytes of UTF-8 per UTF-16 unit.
        if (qint64(value->size()) > limit || (qint64(value->size()) * 3 > limit && value->toUtf8().size() > limit)) {
            *tooLong = true;
            return false;
        }
        if (rc == SQL_SUCCESS)
            return true;
    }
}

// The number `query` gives, on a statement of its own that is freed at
// once (a count left open on the connection's main statement keeps the
// SQLite driver's read lock on the file); -2 when it cannot be had.
qint64 CountRows(TDirectDB *db, const QString &query)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, db->ConnectionHandle(), &stmt)))
        return -2;
    qint64 count = -2;
    SQLBIGINT value = 0;
    SQLLEN indicator = 0;
    if (SQL_SUCCEEDED(SQLExecDirectW(stmt, odbctext::Wide(query), odbctext::WideLength(query)))
        && SQL_SUCCEEDED(SQLFetch(stmt))
        && SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_SBIGINT, &value, sizeof value, &indicator))
        && indicator != SQL_NULL_DATA)
        count = value;
    else
        DebugLog(QStringLiteral("Unable to count the rows: ") + query);
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return count;
}
// The text of a real that SQLite gave with 17 significant digits: the
// shortest that reads back as the same double ("Inf" and "-Inf" as
// "inf" and "-inf").
QByteArray RealText(const QString &digits)
{
    bool ok = false;
    const QString t = digits.trimmed();
    if (t.compare(QLatin1String("Inf"), Qt::CaseInsensitive) == 0)
        return QByteArrayLiteral("inf");
    if (t.compare(QLatin1String("-Inf"), Qt::CaseInsensitive) == 0)
        return QByteArrayLiteral("-inf");
    const double d = QLocale::c().toDouble(t, &ok);
    return ok ? DoubleText(d) : t.toUtf8();
}

} // namespace

QString MakeDataBagFileName(const QString &folder, const QString &name)
{
    QString path = folder;
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + name + QStringLiteral(".dbag");
}

TDataBag::TDataBag() = default;

TDataBag::~TDataBag()
{
    Close();
}

void TDataBag::Close()
{
    if (m_file.isOpen())
        m_file.close();
    m_chunk.clear();
    m_chunkStart = 0;
    m_readPos = 0;
    qDeleteAll(m_fields);
    m_fields.clear();
}

bool TDataBag::Fail(const QString &text)
{
    m_lastError = text;
    DebugLog(text);
    return false;
}

// ---- writing ---------------------------------------------------------------

bool TDataBag::WriteFromTable(TDirectDB *db, TDBPlugin *plugin, TDBTable *table, const QString &path,
                              qint64 rowLimit, const TDataBagProgress &progress)
{
    m_warnings.clear();
    m_lastError.clear();
    if (!db || !table)
        return Fail(QStringLiteral("No source table to create a DataBag from"));
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return Fail(out.errorString());
    m_keepGoing = true;
    m_rowsDone = -2;
    if (progress)
        progress(-2, 0);

    bool good = true;
    auto put = [&](const QString &text) {
        if (WriteCountedBytes(out, text.toUtf8()) < 0)
            good = false;
    };
    put(db->GetDataSourceDisplayName(0));
    put(db->User());
    put(QString::number(DateSerialNow(), 'g', 15));
    put(db->GetDBMSName());
    put(table->GetQualifiedName());
    put(table->GetCreateTableScript(db, plugin, false));

    m_rowsDone = -3;
    if (progress)
        progress(-3, 0);
    if (!table->holder->fields)
        table->LoadDetails(plugin, false);
    // A bag without columns could not be opened again.
    if (!table->holder->fields || table->holder->fields->isEmpty()) {
        out.cancelWriting();
        return Fail(QStringLiteral("Source table field object is null. No fields found to create DataBag"));
    }
    const QList<TDBFields *> &fields = *table->holder->fields;
    if (WriteIntField(out, qint32(fields.size())) < 0)
        good = false;
    m_recordStarts.clear();
    for (const TDBFields *field : fields) {
        m_recordStarts.append(out.pos());
        if (field->WriteBinary(out) < 0)
            good = false;
    }
    if (!good) {
        const QString reason = out.errorString();
        out.cancelWriting();
        return Fail(QStringLiteral("Unable to write ") + path + QStringLiteral(". Error: ") + reason);
    }
    const qint64 rowCountPos = out.pos();
    m_rowsDone = 0;
    if (!WriteRows(out, db, table, rowLimit, progress, rowCountPos)) {
        out.cancelWriting();
        return false;
    }
    if (!out.commit())
        return Fail(QStringLiteral("Unable to write ") + path + QStringLiteral(". Error: ") + out.errorString());
    if (progress)
        progress(-4, 100);
    return true;
}

bool TDataBag::WriteRows(QIODevice &out, TDirectDB *db, TDBTable *table, qint64 rowLimit,
                         const TDataBagProgress &progress, qint64 rowCountPos)
{
    const QList<TDBFields *> &fields = *table->holder->fields;
    const QString from = QuotedQualified(db, table->GetOwner(), table->GetName());
    const qint64 total = CountRows(db, QStringLiteral("select count(*) from ") + from);
    if (WriteIntField(out, qint32(std::clamp<qint64>(total, 0, std::numeric_limits<qint32>::max()))) < 0)
        return Fail(QStringLiteral("Unable to write the DataBag. Error: ") + out.errorString());

    // Values are read as the source holds them: a SQLite real with all its
    // digits in whatever column it is stored (the driver gives 15 and
    // describes declared decimals as texts), a PostgreSQL uuid as the server writes
    // it (the driver gives upper case), a timestamp with time zone as UTC
    // (the driver drops the offset of the session's local time, which is
    // ambiguous in the hour a daylight-saving change repeats).
    const bool sqlite = IsSqlite(db->GetDBMSName());
    const bool postgres = IsPostgres(db->GetDBMSName());
    QList<bool> exactReal(fields.size(), false);
    QList<bool> utc(fields.size(), false);
    QStringList names;
    for (int i = 0; i < fields.size(); ++i) {
        const TDBFields *field = fields.at(i);
        const QString name = QuotePart(db, field->Name);
        const qint16 type = field->SQLType;
        if (sqlite && !IsBinaryType(type)) {
            exactReal[i] = true;
            names.append(QStringLiteral("CASE WHEN typeof(%1) = 'real' THEN char(1) || printf('%!.17g', %1) ELSE %1 END")
                             .arg(name));
        } else if (postgres && type == SQL_GUID) {
            names.append(QStringLiteral("CAST(%1 AS text)").arg(name));
        } else {
            utc[i] = postgres && IsTimeZoneTimestampType(field->TypeName);
            names.append(name);
        }
    }
    const QString select = QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + from;
    TSessionTimeZone zone(db, utc.contains(true));
    if (!zone.Ok())
        return Fail(QStringLiteral("Unable to read timestamps with time zone in UTC: ") + zone.Error());

    // From here the rows hold the connection: nothing else may use it. They
    // are read on a statement of their own, freed at the end, so that no
    // driver keeps a lock for a result left before its end.
    TConnectionBusyHold hold(db);
    db->CloseStatement(); // whatever the catalog reads left open
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, db->ConnectionHandle(), &stmt)))
        return Fail(QStringLiteral("Failed to execute: ") + select + QStringLiteral(". Message: no statement handle"));
    struct StatementGuard {
        SQLHSTMT stmt;
        ~StatementGuard()
        {
            SQLFreeStmt(stmt, SQL_CLOSE);
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        }
    } guard{stmt};
    const SQLRETURN executed =
        SQLExecDirectW(stmt, odbctext::Wide(select), odbctext::WideLength(select));
    if (!SQL_SUCCEEDED(executed)) {
        m_lastError = db->ReportErrors(executed, SQL_HANDLE_STMT, stmt, 0, false);
        DebugLog(QStringLiteral("Failed to execute: ") + select + QStringLiteral(". Message: ") + m_lastError);
        return false;
    }
    SQLSMALLINT resultColumns = 0;
    SQLNumResultCols(stmt, &resultColumns);
    const int columns = std::min<int>(resultColumns, int(fields.size()));
    const QString &marker = DataBagNullMarker();
    const qint64 limit = rowLimit < 0 ? std::numeric_limits<qint32>::max()
                                      : std::min<qint64>(rowLimit, std::numeric_limits<qint32>::max());
    qint64 written = 0;
    QList<bool> escaped(fields.size(), false);
    QString text;
    QByteArray bytes;
    bool failed = false;
    auto valueFail = [&](qint64 row, int column, const QString &why) {
        m_lastError = QStringLiteral("Unable to read row ") + QString::number(row) + QStringLiteral(", column ")
                      + fields.at(column - 1)->Name + QStringLiteral(" (") + QString::number(column)
                      + QStringLiteral("): ") + why;
        DebugLog(m_lastError);
        failed = true;
    };
    auto writeBytes = [&](const QByteArray &b) {
        if (WriteCountedBytes(out, b) < 0) {
            m_lastError = QStringLiteral("Unable to write the DataBag. Error: ") + out.errorString();
            failed = true;
        }
    };
    while (written < limit && !failed) {
        if (written % 100 == 0 && progress)
            progress(int(written), total > 0 ? int(std::min<qint64>(written * 100 / total, 100)) : 0);
        if (!m_keepGoing)
            break;
        const SQLRETURN rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc)) {
            m_lastError = QStringLiteral("Unable to fetch row ") + QString::number(written + 1)
                          + QStringLiteral(": ") + db->ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, false);
            DebugLog(m_lastError);
            failed = true;
            break;
        }
        const qint64 row = written + 1;
        for (int c = 1; c <= columns && !failed; ++c) {
            const qint16 type = fields.at(c - 1)->SQLType;
            if (IsBinaryType(type)) {
                bool isNull = false;
                bool tooLong = false;
                if (!ReadBinaryValue(db, stmt, c, kDataBagMaxValueBytes / 2, &bytes, &isNull, &tooLong)) {
                    valueFail(row, c, tooLong ? QStringLiteral("the value is larger than 200,000,000 bytes")
                                              : db->GetErrorListText(true));
                    break;
                }
                writeBytes(isNull ? marker.toLatin1() : bytes.toHex().toUpper());
                continue;
            }
            if (IsFloatType(type) && !exactReal[c - 1]) {
                double d = 0;
                SQLLEN indicator = 0;
                const SQLRETURN got = SQLGetData(stmt, SQLUSMALLINT(c), SQL_C_DOUBLE, &d, sizeof d, &indicator);
                if (!SQL_SUCCEEDED(got)) {
                    valueFail(row, c, db->ReportErrors(got, SQL_HANDLE_STMT, stmt, 0, false));
                    break;
                }
                writeBytes(indicator == SQL_NULL_DATA ? marker.toLatin1() : DoubleText(d));
                continue;
            }
            bool isNull = false;
            bool tooLong = false;
            if (!ReadTextValue(db, stmt, c, kDataBagMaxValueBytes, &text, &isNull, &tooLong)) {
                valueFail(row, c, tooLong ? QStringLiteral("the value is larger than 200,000,000 bytes")
                                          : db->GetErrorListText(true));
                break;
            }
            if (!isNull && exactReal[c - 1] && text.startsWith(kExactRealMark)) {
                writeBytes(RealText(text.mid(1)));
                continue;
            }
            if (!isNull && utc[c - 1])
                text += QStringLiteral("+00");
            if (isNull) {
                text = marker;
            } else if (IsMarkerLike(text.toUtf8())) {
                // A text that reads as the NULL marker gets one "$" more and
                // its column the mark, so that it reads back as itself.
                text += QLatin1Char('$');
                escaped[c - 1] = true;
            }
            if (!isNull) {
                if (const char *open = EscapeOpening(type))
                    text = QLatin1String(open) + text + QStringLiteral("'}");
            }
            bytes = text.toUtf8();
            if (bytes.size() > kDataBagMaxValueBytes) {
                valueFail(row, c, QStringLiteral("the value is larger than 200,000,000 bytes"));
                break;
            }
            writeBytes(bytes);
        }
        // Columns beyond the result (none normally) keep the file readable.
        for (int c = columns + 1; c <= int(fields.size()) && !failed; ++c)
            writeBytes(marker.toLatin1());
        if (failed)
            break;
        ++written;
        m_rowsDone = written;
    }
    if (failed)
        return false;
    const qint64 end = out.pos();
    if (!out.seek(rowCountPos) || WriteIntField(out, qint32(written)) < 0 || !out.seek(end))
        return Fail(QStringLiteral("Unable to write the DataBag. Error: ") + out.errorString());
    for (int c = 0; c < escaped.size() && c < m_recordStarts.size(); ++c) {
        if (!escaped[c] && !utc[c])
            continue;
        // The fifth text "futureUse" has the length of the marks. A column
        // of timestamps holds no text that reads as the NULL marker.
        const QByteArray &mark = utc[c] ? kUtcColumnMark : kEscapedColumnMark;
        if (!out.seek(m_recordStarts[c] + FifthTextBytesOffset(*fields.at(c)))
            || out.write(mark) != mark.size() || !out.seek(end))
            return Fail(QStringLiteral("Unable to write the DataBag. Error: ") + out.errorString());
    }
    m_rowsDone = written;
    return true;
}

// ---- reading ---------------------------------------------------------------

bool TDataBag::OpenFail(const QString &path, const QString &what)
{
    m_file.close();
    qDeleteAll(m_fields);
    m_fields.clear();
    m_fieldCount = 0;
    m_rowCount = 0;
    return Fail(QStringLiteral("Unable to open ") + path + QStringLiteral(". Error: ") + what);
}

bool TDataBag::Open(const QString &path)
{
    m_lastError.clear();
    if (!QFileInfo::exists(path))
        return Fail(path + QStringLiteral(" not found."));
    Close();
    m_path = path;
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("Unable to open ") + path + QStringLiteral(". Error: ") + m_file.errorString());
    const qint64 size = m_file.size();
    auto at = [this] { return QStringLiteral(" at byte ") + QString::number(m_file.pos()); };

    QString *header[] = {&m_sourceDsn, &m_sourceUser, nullptr, &m_dbmsName, &m_tableName, &m_createScript};
    QString timeText;
    static const char *const names[] = {"the source data source", "the source user", "the creation time",
                                         "the DBMS name",         "the table name",  "the CREATE script"};
    for (int i = 0; i < 6; ++i) {
        const qint64 pos = m_file.pos();
        QString *target = header[i] ? header[i] : &timeText;
        if (ReadText(m_file, target) < 0)
            return OpenFail(path, QStringLiteral("%1 cannot be read at byte %2").arg(QLatin1String(names[i])).arg(pos));
    }
    QString normal = timeText.trimmed();
    normal.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double serial = QLocale::c().toDouble(normal, &ok);
    if (!ok || !std::isfinite(serial))
        return OpenFail(path, QStringLiteral("the creation time \"") + timeText + QStringLiteral("\" is not a number"));
    m_creationTime = serial;

    qint32 count = 0;
    if (ReadIntField(m_file, count) != 4)
        return OpenFail(path, QStringLiteral("the column count is missing") + at());
    // A bag holds at least one column: without one its rows take no bytes,
    // and no count of them could be checked against the file.
    if (count <= 0 || qint64(count) * kMinColumnRecordBytes > size - m_file.pos())
        return OpenFail(path, QStringLiteral("the column count ") + QString::number(count)
                                  + QStringLiteral(" does not fit the file") + at());
    m_escaped.clear();
    m_utc.clear();
    for (qint32 i = 0; i < count; ++i) {
        auto field = std::make_unique<TDBFields>();
        const qint64 pos = m_file.pos();
        if (field->ReadBinary(m_file) < 0)
            return OpenFail(path, QStringLiteral("column record %1 cannot be read at byte %2").arg(i + 1).arg(pos));
        m_fields.append(field.release());
        const QByteArray mark = ColumnMark(m_file, pos);
        m_escaped.append(mark == kEscapedColumnMark);
        m_utc.append(mark == kUtcColumnMark);
    }
    m_fieldCount = count;
    qint32 rows = 0;
    if (ReadIntField(m_file, rows) != 4)
        return OpenFail(path, QStringLiteral("the row count is missing") + at());
    if (rows < 0 || qint64(rows) * count * 4 > size - m_file.pos())
        return OpenFail(path, QStringLiteral("the row count ") + QString::number(rows)
                                  + QStringLiteral(" does not fit the file") + at());
    m_rowCount = rows;
    m_fileSize = size;
    m_dataPos = m_file.pos();
    QString what;
    if (!ScanValues(m_dataPos, rows, count, &what))
        return OpenFail(path, what);
    m_chunk.clear();
    m_readPos = m_dataPos;
    m_valueIndex = 0;
    return true;
}

bool TDataBag::ScanValues(qint64 start, qint64 rows, int columns, QString *what)
{
    const qint64 size = m_file.size();
    const qint64 values = rows * columns;
    // The lengths are read through a window of the file that moves forward
    // with them: memory stays the same however large the bag is (a mapping
    // of the whole file would count every page it touched).
    constexpr qint64 kWindow = 1 << 20;
    QByteArray window;
    qint64 windowStart = 0;
    auto lengthAt = [&](qint64 pos, qint32 *length) {
        if (pos + 4 > size)
            return false;
        if (pos < windowStart || pos + 4 > windowStart + window.size()) {
            window.resize(int(std::min<qint64>(kWindow, size - pos)));
            const qint64 got = m_file.seek(pos) ? m_file.read(window.data(), window.size()) : -1;
            windowStart = pos;
            window.resize(int(std::max<qint64>(got, 0)));
            if (window.size() < 4)
                return false;
        }
        const uchar *b = reinterpret_cast<const uchar *>(window.constData()) + (pos - windowStart);
        *length = qint32(quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24);
        return true;
    };
    qint64 pos = start;
    bool good = true;
    for (qint64 i = 0; i < values; ++i) {
        qint32 length = 0;
        const qint64 row = i / columns + 1;
        const qint64 column = i % columns + 1;
        if (!lengthAt(pos, &length)) {
            *what = QStringLiteral("the value of row %1, column %2 is missing at byte %3").arg(row).arg(column).arg(pos);
            good = false;
            break;
        }
        if (length < 0 || length > kMaxCountedTextLength || pos + 4 + qint64(length) > size) {
            *what = QStringLiteral("the value of row %1, column %2 has the length %3 at byte %4, beyond the file")
                        .arg(row)
                        .arg(column)
                        .arg(length)
                        .arg(pos);
            good = false;
            break;
        }
        pos += 4 + qint64(length);
    }
    if (good && pos != size) {
        *what = QStringLiteral("%1 bytes follow the last value at byte %2").arg(size - pos).arg(pos);
        good = false;
    }
    return good;
}

void TDataBag::SeekRow(qint64 pos)
{
    // Every saved position is the start of a row: its first value is of
    // the first column.
    m_readPos = pos;
    m_valueIndex = 0;
}

bool TDataBag::RewindToData()
{
    m_readPos = m_dataPos;
    m_valueIndex = 0;
    return m_file.isOpen();
}

const char *TDataBag::BytesAt(qint64 pos, qint64 count)
{
    // Open checked every length against the file; the size it saw still
    // bounds each read, so a file cut since then gives a failed read.
    if (pos < 0 || count < 0 || pos + count > m_fileSize)
        return nullptr;
    if (pos >= m_chunkStart && pos + count <= m_chunkStart + m_chunk.size())
        return m_chunk.constData() + (pos - m_chunkStart);
    constexpr qint64 kChunkBytes = 1 << 20;
    if (count > kChunkBytes) {
        m_readBuffer.resize(count);
        if (!m_file.seek(pos) || m_file.read(m_readBuffer.data(), count) != count)
            return nullptr;
        return m_readBuffer.constData();
    }
    const qint64 want = std::min(kChunkBytes, m_fileSize - pos);
    m_chunk.resize(want);
    m_chunkStart = pos;
    const qint64 got = m_file.seek(pos) ? m_file.read(m_chunk.data(), want) : -1;
    m_chunk.resize(std::max<qint64>(got, 0));
    if (got < count)
        return nullptr;
    return m_chunk.constData();
}

bool TDataBag::NextValueBytes(const char **data, qint32 *length, bool *isNull)
{
    if (!m_file.isOpen())
        return false;
    const char *head = BytesAt(m_readPos, 4);
    if (!head)
        return false;
    const uchar *h = reinterpret_cast<const uchar *>(head);
    const qint32 n = qint32(quint32(h[0]) | quint32(h[1]) << 8 | quint32(h[2]) << 16 | quint32(h[3]) << 24);
    if (n < 0 || n > kMaxCountedTextLength)
        return false;
    const char *value = BytesAt(m_readPos + 4, n);
    if (!value)
        return false;
    m_readPos += 4 + qint64(n);
    const int column = m_fieldCount > 0 ? int(m_valueIndex % m_fieldCount) : 0;
    ++m_valueIndex;
    if (isNull)
        *isNull = n == 10 && memcmp(value, "$$$NULL$$$", 10) == 0;
    // A text of a marked column that reads as the marker lost one "$".
    const bool escaped =
        n > 10 && column < m_escaped.size() && m_escaped[column] && IsMarkerLike(QByteArrayView(value, n));
    *data = value;
    *length = escaped ? n - 1 : n;
    return true;
}

QString TDataBag::ReadNextValue(bool *ok, bool *isNull)
{
    if (ok)
        *ok = false;
    if (isNull)
        *isNull = false;
    const char *data = nullptr;
    qint32 length = 0;
    bool null = false;
    if (!NextValueBytes(&data, &length, &null))
        return QString();
    if (ok)
        *ok = true;
    if (isNull)
        *isNull = null;
    return DecodeText(QByteArray::fromRawData(data, length));
}
