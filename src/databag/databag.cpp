#include "databag/databag.h"
#include "databag/databagnames.h"
#include "databag/paramarray.h"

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
const QString kCrLf = QStringLiteral("\r\n");

// The smallest column record: five empty texts, six integers, three flags.
constexpr qint64 kMinColumnRecordBytes = 14 * 4;

// One name part in the connection's quotes, never split at a dot.
QString QuotePart(const TDirectDB *db, const QString &part)
{
    const QString q = db ? db->identifierQuote : QString();
    if (q.trimmed().isEmpty())
        return part;
    QString inner = part;
    inner.replace(q, q + q);
    return q + inner + q;
}

QString QuotedQualified(const TDirectDB *db, const QString &owner, const QString &name)
{
    if (owner.trimmed().isEmpty())
        return QuotePart(db, name);
    return QuotePart(db, owner) + QLatin1Char('.') + QuotePart(db, name);
}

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

// Whether the column record at `start` of `file` carries the mark; the
// file's position is left as it was.
bool HasEscapedColumnMark(QIODevice &file, qint64 start)
{
    const qint64 back = file.pos();
    qint64 at = start;
    bool marked = false;
    for (int i = 0; i < 4 && file.seek(at); ++i) {
        qint32 n = 0;
        if (ReadIntField(file, n) != 4 || n < 0)
            break;
        at += 4 + n;
        if (i == 3 && file.seek(at)) {
            qint32 length = 0;
            marked = ReadIntField(file, length) == 4 && length == kEscapedColumnMark.size()
                     && file.read(length) == kEscapedColumnMark;
        }
    }
    file.seek(back);
    return marked;
}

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

bool IsBinaryType(qint16 t)
{
    return t == SQL_BINARY || t == SQL_VARBINARY || t == SQL_LONGVARBINARY;
}

bool IsFloatType(qint16 t)
{
    return t == SQL_FLOAT || t == SQL_REAL || t == SQL_DOUBLE;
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

// The text inside "{d '...'}", "{t '...'}" or "{ts '...'}"; the value itself otherwise.
QString UnwrapEscape(const QString &value)
{
    if (!value.startsWith(QLatin1Char('{')) || !value.endsWith(QStringLiteral("'}")))
        return value;
    for (const char *open : {"{d '", "{t '", "{ts '"}) {
        const QLatin1String o(open);
        if (value.startsWith(o))
            return value.mid(o.size(), value.size() - o.size() - 2);
    }
    return value;
}

bool IsHexText(const QString &text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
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

// The connection's autocommit mode (true when it cannot be read).
bool AutoCommitOn(TDirectDB *db)
{
    SQLULEN mode = SQL_AUTOCOMMIT_ON;
    const SQLRETURN rc = SQLGetConnectAttr(db->ConnectionHandle(), SQL_ATTR_AUTOCOMMIT, &mode, SQL_IS_UINTEGER, nullptr);
    return !SQL_SUCCEEDED(rc) || mode == SQL_AUTOCOMMIT_ON;
}

bool SetAutoCommit(TDirectDB *db, bool on)
{
    const SQLRETURN rc = SQLSetConnectAttr(db->ConnectionHandle(), SQL_ATTR_AUTOCOMMIT,
                                           reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF),
                                           SQL_IS_UINTEGER);
    return SQL_SUCCEEDED(rc);
}

void LogError(const QString &text)
{
    DebugLog(text);
    TMessageManager::GetInstance()->IncrementErrorCount();
    TMessageManager::GetInstance()->AddMessage(text, QStringLiteral("ERROR"));
}

void LogInfo(const QString &text)
{
    DebugLog(text);
    TMessageManager::GetInstance()->AddMessage(text, QStringLiteral("INFO"));
}
} // namespace

QString MakeDataBagFileName(const QString &folder, const QString &name)
{
    QString path = folder;
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + name + QStringLiteral(".dbag");
}

QString BuildParameterizedInsert(TDirectDB *db, TDBTable *table, int count)
{
    if (!table || !table->holder->fields)
        return QString();
    const QList<TDBFields *> &fields = *table->holder->fields;
    qsizetype n = count < 0 ? fields.size() : std::min<qsizetype>(std::max(count, 1), fields.size());
    QStringList names;
    QStringList markers;
    for (qsizetype i = 0; i < n; ++i) {
        names.append(QuotePart(db, fields.at(i)->Name));
        markers.append(QStringLiteral("?"));
    }
    return QStringLiteral("insert into ") + QuotedQualified(db, table->GetOwner(), table->GetName())
           + QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QLatin1Char(')') + kCrLf
           + QStringLiteral("values(") + markers.join(QStringLiteral(", ")) + QLatin1Char(')');
}

TTargetNameRules TTargetNameRules::Of(const TDirectDB *db)
{
    TTargetNameRules rules;
    if (db) {
        rules.identifierCase = db->identifierCase;
        rules.maxColumnNameLength = db->maxColumnNameLength;
        rules.maxTableNameLength = db->maxTableNameLength;
    }
    return rules;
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

int TDataBag::RowsPerStatement(int byDefault)
{
    bool ok = false;
    const int n = ReadSetting(QStringLiteral("DataBagRowsPerInsert"), QString()).trimmed().toInt(&ok);
    return ok && n >= 1 ? n : byDefault;
}

int TDataBag::CommitEvery()
{
    bool ok = false;
    const int n = ReadSetting(QStringLiteral("DataBagCommitRows"), QStringLiteral("10000")).trimmed().toInt(&ok);
    return ok && n >= 0 ? n : 10000;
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

    QStringList names;
    for (const TDBFields *field : fields)
        names.append(QuotePart(db, field->Name));
    const QString select = QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + from;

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
            if (IsFloatType(type)) {
                double d = 0;
                SQLLEN indicator = 0;
                const SQLRETURN got = SQLGetData(stmt, SQLUSMALLINT(c), SQL_C_DOUBLE, &d, sizeof d, &indicator);
                if (!SQL_SUCCEEDED(got)) {
                    valueFail(row, c, db->ReportErrors(got, SQL_HANDLE_STMT, stmt, 0, false));
                    break;
                }
                writeBytes(indicator == SQL_NULL_DATA ? marker.toLatin1()
                                                      : QString::number(d, 'g', QLocale::FloatingPointShortest).toLatin1());
                continue;
            }
            bool isNull = false;
            bool tooLong = false;
            if (!ReadTextValue(db, stmt, c, kDataBagMaxValueBytes, &text, &isNull, &tooLong)) {
                valueFail(row, c, tooLong ? QStringLiteral("the value is larger than 200,000,000 bytes")
                                          : db->GetErrorListText(true));
                break;
            }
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
        if (!escaped[c])
            continue;
        // The fifth text "futureUse" has the length of the mark.
        if (!out.seek(m_recordStarts[c] + FifthTextBytesOffset(*fields.at(c)))
            || out.write(kEscapedColumnMark) != kEscapedColumnMark.size() || !out.seek(end))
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
    for (qint32 i = 0; i < count; ++i) {
        auto field = std::make_unique<TDBFields>();
        const qint64 pos = m_file.pos();
        if (field->ReadBinary(m_file) < 0)
            return OpenFail(path, QStringLiteral("column record %1 cannot be read at byte %2").arg(i + 1).arg(pos));
        m_fields.append(field.release());
        m_escaped.append(HasEscapedColumnMark(m_file, pos));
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

// ---- loading ---------------------------------------------------------------

QString TDataBag::MakeTargetColumnName(const TTargetNameRules &rules, const QString &name, int position,
                                       const QList<TDBFields *> &fields)
{
    QString result = name;
    if (rules.identifierCase == 1)
        result = result.toUpper();
    else if (rules.identifierCase == 2)
        result = result.toLower();
    const int m = rules.maxColumnNameLength;
    if (m <= 0)
        return result;
    if (result.trimmed().size() > m)
        result = result.left(m);
    for (int j = 0; j < position && j < fields.size(); ++j) {
        const QString earlier = fields.at(j)->Name.left(result.size());
        if (earlier.compare(result, Qt::CaseInsensitive) == 0) {
            const QString digits = QString::number(position);
            result = result.left(std::max<qsizetype>(0, m - digits.size())) + digits;
        }
    }
    return result;
}

QString TDataBag::CreateTargetTable(TDirectDB *target, const QString &tableName, QString *notice)
{
    return CreateTargetTable(target, TTargetNameRules::Of(target), tableName, notice);
}

QString TDataBag::CreateTargetTable(TDirectDB *target, const TTargetNameRules &rules, const QString &tableName,
                                    QString *notice)
{
    if (notice)
        notice->clear();
    TTableName name = ParseTableNameText(tableName, target && target->hasSchemaTerm);
    const int t = rules.maxTableNameLength;
    if (t > 0 && name.name.trimmed().size() > t) {
        name.name = name.name.trimmed().left(t);
        if (notice)
            *notice = QStringLiteral("Length for the table name you specified was greater than what is allowed. "
                                     "The name has been truncated to: ")
                      + name.name;
    }
    const QString quotedName = QuotedQualified(target, name.owner, name.name);
    QString text = QStringLiteral("create table ") + quotedName + QStringLiteral(" (") + kCrLf;
    const TTargetTypes types = target ? TTargetTypes::Of(*target) : TTargetTypes();
    for (int i = 0; i < m_fields.size(); ++i) {
        const TDBFields &field = *m_fields.at(i);
        const TMappedColumnType type = target ? MapColumnType(types, field, m_dbmsName)
                                              : TMappedColumnType{QStringLiteral("Not_supported"), QString()};
        text += QStringLiteral("    ")
                + MappedColumnLine(QuotePart(target, MakeTargetColumnName(rules, field.Name, i, m_fields).trimmed()),
                                   type, i + 1 < m_fields.size() ? QStringLiteral(", ") : QString())
                + kCrLf;
    }
    return text + QLatin1Char(')');
}

namespace {
// A value longer than this (bytes in the bag) goes in a row of its own.
constexpr qint32 kArrayValueBytes = 65536;

int HexDigit(uchar c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Appends `n` bytes of bag text as UTF-16: UTF-8, or Latin-1 when they are
// no valid UTF-8 (as DecodeText reads them).
void AppendUtf16(std::vector<char16_t> &out, const char *p, qint32 n)
{
    const size_t at = out.size();
    out.resize(at + size_t(n)); // never more UTF-16 units than UTF-8 bytes
    char16_t *dst = out.data() + at;
    qint32 i = 0;
    while (i < n && uchar(p[i]) < 0x80) {
        dst[i] = char16_t(uchar(p[i]));
        ++i;
    }
    if (i == n)
        return;
    if (QUtf8StringView(p, n).isValidUtf8()) {
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        QChar *begin = reinterpret_cast<QChar *>(dst);
        QChar *end = decoder.appendToBuffer(begin, QByteArrayView(p, n));
        out.resize(at + size_t(end - begin));
        return;
    }
    for (; i < n; ++i)
        dst[i] = char16_t(uchar(p[i]));
}

// The text inside a date/time escape, as bytes; the value itself otherwise.
void UnwrapEscapeBytes(const char **p, qint32 *n)
{
    const QByteArrayView v(*p, *n);
    if (!v.startsWith('{') || !v.endsWith("'}"))
        return;
    for (const char *open : {"{d '", "{t '", "{ts '"}) {
        const qsizetype o = qsizetype(strlen(open));
        if (v.startsWith(QByteArrayView(open, o)) && *n >= o + 2) {
            *p += o;
            *n -= qint32(o + 2);
            return;
        }
    }
}
} // namespace

bool TDataBag::StageRow(std::vector<TParamArrayColumn> &columns, qint64 row, bool *tooLong)
{
    *tooLong = false;
    std::vector<int> badHex; // columns whose value is no hexadecimal text
    for (int c = 0; c < m_fieldCount; ++c) {
        TParamArrayColumn &col = columns[size_t(c)];
        const char *p = nullptr;
        qint32 n = 0;
        bool isNull = false;
        if (!NextValueBytes(&p, &n, &isNull)) {
            m_lastError = QStringLiteral("Unable to read row %1, column %2 of the DataBag").arg(row).arg(c + 1);
            for (int k = 0; k < c; ++k)
                columns[size_t(k)].DropLast();
            return false;
        }
        if (n > kArrayValueBytes)
            *tooLong = true;
        col.start.push_back(qint64(col.binary ? col.bytes.size() : col.text.size()));
        if (*tooLong || isNull) {
            col.length.push_back(SQL_NULL_DATA);
            continue;
        }
        if (col.binary) {
            const qint32 digits = n - n % 2;
            const size_t at = col.bytes.size();
            col.bytes.resize(at + size_t(digits / 2));
            bool hex = true;
            for (qint32 i = 0; i < digits && hex; i += 2) {
                const int hi = HexDigit(uchar(p[i]));
                const int lo = HexDigit(uchar(p[i + 1]));
                hex = hi >= 0 && lo >= 0;
                col.bytes[at + size_t(i / 2)] = char(hi << 4 | lo);
            }
            if (!hex) {
                badHex.push_back(c + 1);
                col.bytes.resize(at);
                col.length.push_back(SQL_NULL_DATA);
                continue;
            }
            col.length.push_back(digits / 2);
            col.widest = std::max<qint64>(col.widest, digits / 2);
            continue;
        }
        if (col.unwrapDates)
            UnwrapEscapeBytes(&p, &n);
        const size_t at = col.text.size();
        AppendUtf16(col.text, p, n);
        const qint64 units = qint64(col.text.size() - at);
        col.length.push_back(SQLLEN(units));
        col.widest = std::max(col.widest, units);
        if (col.countDigits) {
            const void *point = memchr(p, '.', size_t(n));
            if (point)
                col.pointDigits = std::max<SQLSMALLINT>(
                    col.pointDigits, SQLSMALLINT(n - (static_cast<const char *>(point) - p) - 1));
        }
    }
    // A row that goes alone logs its messages when it is bound; a row staged
    // again (a group replayed) does not log them twice.
    if (*tooLong)
        return true;
    if (row > m_loggedThrough)
        for (const int c : badHex)
            LogError(QStringLiteral("Unable to convert string data to bytes. Row number = %1, Column = %2. "
                                    "Will set the value to null")
                         .arg(row)
                         .arg(c));
    m_loggedThrough = std::max(m_loggedThrough, row);
    return true;
}

bool TDataBag::BindRow(TPreparedQuery *query, TDBTable *table, qint64 row, int base, QStringList *tempFiles,
                       bool *bindFailed)
{
    *bindFailed = false;
    // A row bound again (a replayed batch) does not log its messages twice.
    const bool log = row > m_loggedThrough;
    m_loggedThrough = std::max(m_loggedThrough, row);
    const QList<TDBFields *> &targetFields = *table->holder->fields;
    const qint64 maxBuffer = TabrixConfiguration::Instance()->GetMaxBufferSizeForLongData();
    for (int c = 1; c <= m_fieldCount; ++c) {
        bool ok = false;
        bool isNull = false;
        QString value = ReadNextValue(&ok, &isNull);
        if (!ok) {
            m_lastError = QStringLiteral("Unable to read row %1, column %2 of the DataBag").arg(row).arg(c);
            return false;
        }
        if (*bindFailed)
            continue; // the row's values are still read to keep the file in step
        const qint16 type = targetFields.at(c - 1)->SQLType;
        bool bound = true;
        if (isNull) {
            bound = query->BindNull(base + c, type);
        } else if (IsBinaryType(type)) {
            if (value.size() % 2)
                value.chop(1);
            if (!IsHexText(value)) {
                if (log)
                    LogError(QStringLiteral("Unable to convert string data to bytes. Row number = %1, Column = %2. "
                                            "Will set the value to null")
                                 .arg(row)
                                 .arg(c));
                bound = query->BindNull(base + c, type);
            } else {
                const QByteArray data = QByteArray::fromHex(value.toLatin1());
                if (data.size() > maxBuffer) {
                    const QString file = MakeTempFileName();
                    QFile f(file);
                    if (f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.flush()) {
                        f.close();
                        tempFiles->append(file);
                        bound = query->BindFileContent(base + c, file, true);
                    } else {
                        bound = false;
                    }
                } else {
                    bound = query->BindBinary(base + c, data.constData(), data.size());
                }
            }
        } else {
            if (c - 1 < m_fields.size() && GetSQLTypeClass(m_fields.at(c - 1)->SQLType) == kTypeClassDateTime)
                value = UnwrapEscape(value);
            if (value.size() > maxBuffer) {
                const QString file = MakeTempFileName();
                QFile f(file);
                const QByteArray data = value.toUtf8();
                if (f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.flush()) {
                    f.close();
                    tempFiles->append(file);
                    bound = query->BindFileContent(base + c, file, false);
                } else {
                    bound = false;
                }
            } else {
                bound = query->BindValue(base + c, value, type);
            }
        }
        if (!bound) {
            if (log)
                LogError(QStringLiteral("Unable to bind row %1, column %2: ").arg(row).arg(c) + query->GetLastError());
            *bindFailed = true;
        }
    }
    return true;
}

qint64 TDataBag::InsertRows(const TDataBagProgress &progress, TDirectDB *target, TDBTable *table,
                            TPreparedQuery *query)
{
    m_rowsInserted = 0;
    m_rowsFailed = 0;
    if (!table || !table->holder->fields) {
        m_lastError = QStringLiteral("Unable to fetch column information from the target table");
        return -1;
    }
    const int targetColumns = int(table->holder->fields->size());
    if (targetColumns != m_fieldCount) {
        m_lastError = QStringLiteral("The target table %1 has %2 columns, the DataBag %3. Cannot continue")
                          .arg(table->GetQualifiedName())
                          .arg(targetColumns)
                          .arg(m_fieldCount);
        return -1;
    }
    const QString sql = BuildParameterizedInsert(target, table, -1);
    if (!query->Prepare(sql, m_fieldCount, true)) {
        m_lastError = query->GetLastError();
        return -1;
    }
    m_loggedThrough = 0;
    // Statements of several rows ("values(...), (...)") where the driver
    // takes them; rows of one each otherwise, and for replays.
    qint64 preparedRows = 1;
    auto prepareRows = [&](qint64 rows) {
        if (preparedRows == rows)
            return true;
        preparedRows = 0;
        if (!query->Prepare(MultiRowInsert(sql, rows), int(rows) * m_fieldCount, true))
            return false;
        preparedRows = rows;
        return true;
    };
    int groupFailures = 0;
    if (progress)
        progress(0, 0);
    if (!RewindToData()) {
        m_lastError = QStringLiteral("The DataBag is not open");
        return -1;
    }
    const qint64 total = m_rowCount;
    const QString qualified = table->GetQualifiedName();
    // Rows go in batches of one transaction each while the connection
    // commits by itself; a failing row rolls its batch back and the batch is
    // replayed row by row, so no good row is lost to it.
    const int every = CommitEvery();
    const bool wasAutoCommit = AutoCommitOn(target);
    const bool batched = every > 0 && wasAutoCommit && SetAutoCommit(target, false);
    // Several rows at once: one array of parameters for the prepared
    // statement where the driver takes arrays, else one statement of several
    // value lists.
    // Each array element is one statement of several value lists, which
    // saves the server a round of work per row.
    const bool arrays = batched && query->TakesArrays();
    qint64 groupRows = RowsPerMultiRowInsert(RowsPerStatement(50), m_fieldCount);
    qint64 perStatement = groupRows;
    if (arrays)
        groupRows = perStatement * std::max<qint64>(1, kParamArrayRows / perStatement);
    bool arraysOn = arrays;
    std::vector<TParamArrayColumn> columns(arrays ? size_t(m_fieldCount) : 0);
    for (int c = 0; c < int(columns.size()); ++c) {
        TParamArrayColumn &col = columns[size_t(c)];
        const qint16 type = table->holder->fields->at(c)->SQLType;
        col.binary = IsBinaryType(type);
        col.sqlType = col.binary ? qint16(SQL_LONGVARBINARY) : type;
        col.unwrapDates = GetSQLTypeClass(m_fields.at(c)->SQLType) == kTypeClassDateTime;
        col.countDigits = type == SQL_DECIMAL || IsFloatType(type);
    }
    qint64 aloneRow = -1;      // a row holding a value too long for an array
    qint64 judgeAt = -1;       // the last row replayed after a failed array
    qint64 failedBefore = 0;   // failed rows before that replay
    qint64 batchStartRow = 0;
    qint64 batchStartPos = m_readPos;
    qint64 batchInserted = 0;
    qint64 singleFrom = 0;   // rows from this one ...
    qint64 singleUntil = -1; // ... to this one are replayed one by one
    qint64 started = 0;
    bool limitPassed = false;
    bool readFailed = false;
    QStringList tempFiles;
    auto dropTemps = [&] {
        for (const QString &f : tempFiles)
            QFile::remove(f);
        tempFiles.clear();
    };
    auto commit = [&] { return target->EndTransaction(true); };
    // The open batch is rolled back; its rows are read again from its start.
    auto rollBack = [&] {
        target->EndTransaction(false);
        m_rowsInserted -= batchInserted;
        started = batchStartRow;
        SeekRow(batchStartPos);
        batchInserted = 0;
    };
    // A committed batch: the next one starts at `row`.
    auto nextBatch = [&](qint64 row) {
        batchStartRow = row;
        batchStartPos = m_readPos;
        batchInserted = 0;
    };
    // Binds the staged rows from `base` on to a statement of `rows` rows
    // and runs it for `elements` of them: parameter (s, c) holds column c of
    // rows base + e * rows + s.
    auto runArray = [&](qint64 base, qint64 rows, qint64 elements) {
        return RunParamArray(query, target, columns, base, rows, elements);
    };

    while (started < total) {
        if (GetStopRequestedFlag()->StopRequested) {
            LogInfo(QStringLiteral("Processing stopped upon user's request."));
            break;
        }
        const qint64 first = started + 1;
        if (arraysOn && (first < singleFrom || first > singleUntil) && first != aloneRow) {
            // Rows before a failed array are sent as arrays again; its own
            // rows go one by one.
            qint64 room = std::min<qint64>({groupRows, total - started, every - (started - batchStartRow)});
            if (first < singleFrom)
                room = std::min(room, singleFrom - first);
            for (TParamArrayColumn &col : columns)
                col.Clear();
            qint64 staged = 0;
            bool readOk = true;
            while (staged < room) {
                const qint64 rowPos = m_readPos;
                bool tooLong = false;
                if (!StageRow(columns, first + staged, &tooLong)) {
                    readOk = false;
                    break;
                }
                qint64 width = 0;
                bool otherLength = false;
                for (const TParamArrayColumn &col : columns) {
                    width += col.ElementBytes();
                    // A driver may take the first row's length of a binary
                    // value for all rows: one array holds one length.
                    const SQLLEN length = col.length.back();
                    if (col.binary && length != SQL_NULL_DATA && col.sharedLength >= 0 && length != col.sharedLength)
                        otherLength = true;
                }
                if (tooLong || otherLength || (staged > 0 && width * (staged + 1) > kParamArrayGroupBytes)) {
                    for (TParamArrayColumn &col : columns)
                        col.DropLast();
                    SeekRow(rowPos);
                    if (staged == 0)
                        aloneRow = first;
                    break;
                }
                for (TParamArrayColumn &col : columns)
                    if (col.binary && col.length.back() != SQL_NULL_DATA)
                        col.sharedLength = col.length.back();
                ++staged;
                const qint64 r = first + staged - 1;
                if (progress && r % 100 == 0)
                    progress(int(r), total > 0 ? int(r * 100 / total) : 0);
            }
            if (!readOk) {
                readFailed = true;
                break;
            }
            if (staged == 0)
                continue; // the row goes alone
            // Whole statements of `perStatement` rows, then the rest with
            // the statement of one row.
            if (perStatement > 1 && staged >= perStatement && !prepareRows(perStatement))
                perStatement = 1; // no statements of several value lists: arrays of single rows
            const qint64 full = staged / perStatement;
            bool done = full == 0 || (prepareRows(perStatement) && runArray(0, perStatement, full));
            if (done && staged % perStatement)
                done = prepareRows(1) && runArray(full * perStatement, 1, staged % perStatement);
            if (!done) {
                // The batch is rolled back and its rows replayed one by one;
                // when none of them fails, the driver is the cause, and after
                // three such arrays rows go alone from then on.
                DebugLog(QStringLiteral("An array of %1 rows failed: ").arg(staged) + query->GetLastError());
                singleFrom = first;
                singleUntil = first + staged - 1;
                judgeAt = singleUntil;
                failedBefore = m_rowsFailed;
                rollBack();
                continue;
            }
            started += staged;
            m_rowsInserted += staged;
            batchInserted += staged;
            if (started - batchStartRow >= every || started == total) {
                if (!commit()) {
                    singleFrom = 0;
                    singleUntil = started;
                    rollBack();
                    continue;
                }
                nextBatch(started);
            }
            continue;
        }
        const qint64 group = !arrays && batched && first > singleUntil && groupRows > 1
                                 ? std::min<qint64>({groupRows, total - started, every - (started - batchStartRow)})
                                 : 1;
        if (group > 1 && prepareRows(group)) {
            const qint64 groupPos = m_readPos;
            bool anyBindFailed = false;
            bool readOk = true;
            for (qint64 i = 0; i < group && readOk; ++i) {
                const qint64 r = first + i;
                if (progress && r % 100 == 0)
                    progress(int(r), total > 0 ? int(r * 100 / total) : 0);
                bool failedBind = false;
                readOk = BindRow(query, table, r, int(i) * m_fieldCount, &tempFiles, &failedBind);
                anyBindFailed = anyBindFailed || failedBind;
            }
            if (!readOk) {
                readFailed = true;
                dropTemps();
                break;
            }
            const bool done = !anyBindFailed && query->Execute();
            dropTemps();
            if (!done) {
                // These rows go one at a time; after a failed statement the
                // batch is rolled back and replayed from its start.
                singleFrom = 0;
                singleUntil = first + group - 1;
                if (!anyBindFailed) {
                    if (++groupFailures >= 3)
                        groupRows = 1; // the driver does not take them: single rows from here
                    rollBack();
                } else {
                    SeekRow(groupPos);
                }
                continue;
            }
            started += group;
            m_rowsInserted += group;
            batchInserted += group;
            if (started - batchStartRow >= every) {
                if (!commit()) {
                    singleFrom = 0;
                    singleUntil = started;
                    rollBack();
                    continue;
                }
                nextBatch(started);
            }
            continue;
        }
        if (group > 1)
            groupRows = 1; // several rows in one statement are refused: single rows from here
        if (!prepareRows(1)) {
            m_lastError = query->GetLastError();
            readFailed = true;
            break;
        }
        const qint64 row = started + 1;
        started = row;
        if (progress && row % 100 == 0)
            progress(int(row), total > 0 ? int(row * 100 / total) : 0);
        const bool single = batched && row >= singleFrom && row <= singleUntil;
        bool bindFailed = false;
        if (!BindRow(query, table, row, 0, &tempFiles, &bindFailed)) {
            readFailed = true;
            dropTemps();
            break;
        }
        bool done = !bindFailed && query->Execute();
        dropTemps();
        if (!done && batched && !single && !bindFailed) {
            // Replay this batch: the rows before this one as before (they
            // went in), this one alone.
            singleFrom = arraysOn ? row : 0;
            singleUntil = row;
            rollBack();
            continue;
        }
        if (single) {
            if (done)
                done = commit();
            else
                target->EndTransaction(false);
        }
        if (done) {
            ++m_rowsInserted;
            ++batchInserted;
        } else {
            ++m_rowsFailed;
            if (!bindFailed)
                LogError(QStringLiteral("Unable to insert data. Row number = ") + QString::number(row)
                         + QStringLiteral(", table ") + qualified + QStringLiteral(". Error: ")
                         + query->GetLastError());
            if (m_rowsFailed > GlobalMaxErrorsInExport) {
                limitPassed = true;
                break;
            }
        }
        if (row == judgeAt && m_rowsFailed == failedBefore && ++groupFailures >= 3)
            arraysOn = false; // arrays fail where single rows do not: single rows from here
        if (batched && (single || row - batchStartRow >= every)) {
            if (!single && !commit()) {
                singleFrom = 0;
                singleUntil = row;
                rollBack();
                continue;
            }
            nextBatch(row);
        }
    }
    if (batched) {
        if (!commit()) {
            target->EndTransaction(false);
            m_rowsInserted -= batchInserted;
        }
        SetAutoCommit(target, true);
    }
    if (readFailed)
        LogError(m_lastError);
    if (limitPassed || readFailed)
        m_lastError = QStringLiteral("%1 of %2 rows inserted").arg(m_rowsInserted).arg(total);
    return m_rowsInserted;
}

bool TDataBag::LoadIntoTable(const TDataBagProgress &progress, TDirectDB *target, const QString &tableName,
                             bool ownsConnection)
{
    std::unique_ptr<TDirectDB> owned(ownsConnection ? target : nullptr);
    m_lastError.clear();
    if (!target || !target->connected)
        return Fail(QStringLiteral("Unable to connect to target database. ")
                    + (target ? target->GetErrorListText(true) : QString()));
    if (!m_file.isOpen())
        return Fail(QStringLiteral("The DataBag is not open"));
    m_rowsDone = -2;
    if (progress)
        progress(-2, 0);
    TDBTable table(target);
    const TTableName name = ParseTableNameText(tableName, target->hasSchemaTerm);
    table.Open(nullptr, name.owner, name.name, true);
    if (!table.IsFound())
        return Fail(QStringLiteral("Table ") + tableName + QStringLiteral(" not found in the target database. Cannot continue"));
    qint64 n = -1;
    {
        TConnectionBusyHold hold(target);
        TPreparedQuery query(target);
        n = InsertRows(progress, target, &table, &query);
    }
    if (n < 0)
        return Fail(m_lastError);
    const QString qualified = table.GetQualifiedName();
    if (n == m_rowCount)
        LogInfo(QStringLiteral("Successfully inserted ") + QString::number(n) + QStringLiteral(" rows in ") + qualified);
    else
        LogInfo(QStringLiteral("Total rows in DataBag were ") + QString::number(m_rowCount) + QStringLiteral(", but only ")
                + QString::number(n) + QStringLiteral(" were transferred to ") + qualified);
    if (!m_lastError.isEmpty())
        return false; // the error limit ended the load, or the bag could not be read
    return true;
}

bool TDataBag::LoadIntoDataSource(const TDataBagProgress &progress, const QString &dataSource, const QString &user,
                                  const QString &password, const QString &tableName)
{
    auto *db = new TDirectDB(user, password, dataSource, GetDataFolder() + QStringLiteral("DataBagExport.log"));
    return LoadIntoTable(progress, db, tableName, true);
}
