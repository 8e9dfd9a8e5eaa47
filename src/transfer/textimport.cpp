#include "transfer/textimport.h"

#include "app/debuglog.h"
#include "app/msgmanager.h"
#include "app/startupsettings.h"
#include "app/dsnconfig.h"
#include "app/scramble.h"
#include "app/xmladapter.h"
#include "query/connectionkey.h"
#include "catalog/dbtable.h"
#include "databag/databag.h"
#include "dbaccess/catalogrecords.h"
#include "dbaccess/directdb.h"
#include "dbaccess/preparedquery.h"
#include "dbaccess/sqltypeclass.h"
#include "transfer/textfilereader.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>
#include <sql.h>
#include <sqlext.h>

#include <cmath>
#include <memory>
#include <optional>

namespace {
void LogError(const QString &text)
{
    DebugLog(text);
    TMessageManager::GetInstance()->IncrementErrorCount();
    TMessageManager::GetInstance()->AddMessage(text, QStringLiteral("ERROR"));
}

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

// An ISO date, time or timestamp text for a column of `sqlType`, the date
// and time apart by a blank; none when the text is no such value.
std::optional<QString> IsoDateTime(const QString &text, qint16 sqlType)
{
    QString value = text;
    const auto timeOk = [](const QString &t) {
        QString whole = t;
        const qsizetype dot = whole.indexOf(QLatin1Char('.'));
        if (dot >= 0) {
            const QString fraction = whole.mid(dot + 1);
            if (fraction.isEmpty() || fraction.size() > 9)
                return false;
            for (QChar c : fraction)
                if (!c.isDigit())
                    return false;
            whole.truncate(dot);
        }
        return QTime::fromString(whole, QStringLiteral("HH:mm:ss")).isValid()
               || QTime::fromString(whole, QStringLiteral("HH:mm")).isValid();
    };
    const auto dateOk = [](const QString &d) {
        return d.size() == 10 && QDate::fromString(d, QStringLiteral("yyyy-MM-dd")).isValid();
    };
    if (sqlType == SQL_TYPE_TIME || sqlType == SQL_TIME)
        return timeOk(value) ? std::optional<QString>(value) : std::nullopt;
    const qsizetype gap = value.indexOf(QRegularExpression(QStringLiteral("[ T]")));
    if (gap < 0)
        return dateOk(value) ? std::optional<QString>(value) : std::nullopt;
    const QString date = value.left(gap);
    const QString time = value.mid(gap + 1).trimmed();
    if (!dateOk(date) || !timeOk(time))
        return std::nullopt;
    return date + QLatin1Char(' ') + time;
}

// Rows of one commit while the connection auto-commits.
constexpr int ImportCommitRows = 1000;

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

qint64 ImportTextFile(TTextImporter &request, const TImportProgress &progress)
{
    request.lastError.clear();
    request.stopRequested = false;
    const auto fail = [&](const QString &text) {
        request.lastError = text;
        LogError(text);
        return qint64(-1);
    };
    TDirectDB *db = request.connection;
    if (!db || !db->connected)
        return fail(QStringLiteral("There is no connection to import into."));
    TTextFileReader reader(request.sourceFileName);
    if (!reader.IsOpen())
        return fail(QStringLiteral("Unable to open the file ") + request.sourceFileName + QStringLiteral("."));
    TDBTable table(db);
    table.OpenByQualifiedName(request.plugin, request.targetTableName, true);
    if (!table.IsFound() || !table.holder->fields)
        return fail(QStringLiteral("The table ") + request.targetTableName + QStringLiteral(" was not found."));
    const QList<TDBFields *> &fields = *table.holder->fields;
    const int fieldCount = request.fieldCount;
    if (fieldCount < 1 || fieldCount > fields.size())
        return fail(QStringLiteral("%1 fields cannot go into the table %2, which has %3 columns.")
                        .arg(fieldCount)
                        .arg(table.GetQualifiedName())
                        .arg(fields.size()));
    const QString sql = BuildParameterizedInsert(db, &table, fieldCount);
    TConnectionBusyHold hold(db);
    TPreparedQuery query(db);
    if (!query.Prepare(sql, fieldCount, true))
        return fail(QStringLiteral("Unable to prepare INSERT statement. ") + query.GetLastError());

    qint64 inserted = 0;
    // One row's converted values bound and executed.
    const auto execute = [&](const QStringList &row, qint64 line, QString *error) {
        for (int i = 0; i < fieldCount; ++i) {
            const qint16 type = fields.at(i)->SQLType;
            const bool bound = row.at(i) == ImportNullMarker() ? query.BindNull(i + 1, type)
                                                                : query.BindValue(i + 1, row.at(i), type);
            if (!bound) {
                *error = QStringLiteral("Line %1, column %2 could not be bound. ").arg(line).arg(i + 1)
                         + query.GetLastError();
                return false;
            }
        }
        if (query.Execute())
            return true;
        *error = QStringLiteral("Unable to insert data. Line %1. Error: ").arg(line) + query.GetLastError();
        return false;
    };
    // In auto-commit mode rows are committed in batches; in manual-commit
    // mode the user's transaction is left to the user.
    const bool batching = AutoCommitOn(db) && SetAutoCommit(db, false);
    std::vector<std::pair<qint64, QStringList>> batch;
    const auto commit = [&] {
        if (!db->EndTransaction(true)) {
            inserted -= qint64(batch.size());
            request.lastError = QStringLiteral("The rows could not be committed. ") + db->GetErrorListText(true);
            LogError(request.lastError);
            batch.clear();
            return false;
        }
        batch.clear();
        return true;
    };

    const TDelimitedSplitter splitter(request.delimiter, request.textQualifier);
    qint64 bytes = 0;
    if (request.linesToSkip > 0) {
        if (progress)
            progress(-2, request.linesToSkip);
        bytes = std::max<qint64>(0, reader.SkipLines(request.linesToSkip));
    }
    if (progress)
        progress(-1, 0);
    const qint64 size = reader.Size();
    qint64 failed = 0;
    int lastPercent = -1;
    qint64 lineNumber = 0;
    bool ended = false;
    while (!ended && !request.stopRequested) {
        QString line;
        qint64 count = 0;
        bool hasNul = false;
        TTextFileReader::TResult r = reader.ReadLine(line, count, &hasNul);
        if (r == TTextFileReader::End)
            break;
        ++lineNumber;
        if (r == TTextFileReader::TooLong) {
            request.lastError = QStringLiteral("Line %1 holds more than %2 bytes; the import stopped there after %3 rows.")
                                    .arg(lineNumber)
                                    .arg(TTextFileReader::MaxLineBytes)
                                    .arg(inserted);
            LogError(request.lastError);
            break;
        }
        const qint64 firstLine = lineNumber;
        QStringList values;
        TRowOutcome outcome;
        if (hasNul)
            outcome = {false, QStringLiteral("Line %1 holds a NUL character.").arg(firstLine)};
        if (line.trimmed().isEmpty() || lineNumber < request.firstRowToImport)
            continue;
        if (request.isDelimited) {
            QList<bool> quoted;
            // A quoted value may hold line breaks: the record goes on over the
            // next lines until its quote closes.
            while (!splitter.Split(line, values, &quoted)) {
                QString more;
                bool nul = false;
                const auto next = line.size() > TTextFileReader::MaxLineBytes
                                      ? TTextFileReader::End
                                      : reader.ReadLine(more, count, &nul);
                if (next != TTextFileReader::Line) {
                    outcome = {false, QStringLiteral("Line %1: a quoted value is not closed.").arg(firstLine)};
                    if (next == TTextFileReader::TooLong)
                        ended = true;
                    break;
                }
                ++lineNumber;
                if (nul && outcome.ok)
                    outcome = {false, QStringLiteral("Line %1 holds a NUL character.").arg(lineNumber)};
                line += QLatin1Char('\n') + more;
            }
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
        // Values checked and bound by their column's type.
        for (int i = 0; outcome.ok && i < fieldCount; ++i) {
            const TDBFields &field = *fields.at(i);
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
                const double number = value.toDouble(&ok); // C locale
                if (!ok || !std::isfinite(number)) {
                    outcome = {false, QStringLiteral("Line %1, column %2: \"%3\" is not a valid numeric value.")
                                          .arg(firstLine)
                                          .arg(i + 1)
                                          .arg(value.left(100))};
                    break;
                }
            } else if (kind == kTypeClassDateTime) {
                const std::optional<QString> iso = IsoDateTime(value, field.SQLType);
                if (!iso) {
                    outcome = {false, QStringLiteral("Line %1, column %2: \"%3\" is not a valid date or time.")
                                          .arg(firstLine)
                                          .arg(i + 1)
                                          .arg(value.left(100))};
                    break;
                }
                value = *iso;
            } else {
                if (kind == kTypeClassCharacter && HasDeclaredLength(field) && CharacterCount(value) > field.fSize) {
                    value = CutToCharacters(value, field.fSize);
                    LogError(QStringLiteral("Line %1, column %2: the value is longer than the column's %3 characters; "
                                            "it was cut to them.")
                                 .arg(firstLine)
                                 .arg(i + 1)
                                 .arg(field.fSize));
                }
            }
            values[i] = value;
        }
        if (outcome.ok) {
            QString error;
            if (execute(values, firstLine, &error)) {
                ++inserted;
                if (batching) {
                    batch.push_back({firstLine, values});
                    if (qint64(batch.size()) >= ImportCommitRows && !commit())
                        break;
                }
            } else {
                outcome = {false, error};
                if (batching) {
                    // The batch goes back and its good rows are sent again,
                    // so that the failed row fails alone.
                    db->EndTransaction(false);
                    for (const auto &[line, row] : batch) {
                        QString again;
                        if (!execute(row, line, &again)) {
                            --inserted;
                            LogError(again);
                        }
                    }
                }
            }
        }
        if (!outcome.ok) {
            LogError(outcome.error);
            if (++failed > GlobalMaxErrorsInExport) {
                request.lastError = QStringLiteral("The import ended after %1 failed lines.").arg(failed);
                LogError(request.lastError);
                break;
            }
        }
        bytes = reader.Position();
        if (progress) {
            const int percent = size > 0 ? int(bytes * 100 / size) : 0;
            if (percent > lastPercent || inserted % 100 == 0) {
                progress(percent, inserted);
                lastPercent = percent;
            }
        }
    }
    if (batching) {
        if (!batch.empty())
            commit();
        SetAutoCommit(db, true);
    }
    if (progress)
        progress(size > 0 ? int(reader.Position() * 100 / size) : 100, inserted);
    if (inserted > 0)
        DebugLog(QStringLiteral("Inserted %1 rows in %2").arg(inserted).arg(table.GetQualifiedName()));
    else
        DebugLog(QStringLiteral("Unable to insert any rows in ") + table.GetQualifiedName());
    return inserted;
}

namespace {
const QString kTemplateRoot = QStringLiteral("TextImportTemplate");
const QString kInvalid = QStringLiteral("___InvalidEntry___");
} // namespace

bool WriteTemplate(TTextImporter &request, const QString &fileName)
{
    if (!request.connection) {
        request.lastError = QStringLiteral("There is no connection to take the data source from.");
        return false;
    }
    TDirectDB *db = request.connection;
    TXMLAdapter xml(nullptr);
    const QDomElement root = xml.CreateRoot(kTemplateRoot, QStringLiteral("utf-8"));
    const auto add = [&](const QString &name, const QString &value) {
        xml.AddIndent(root, 1);
        return xml.AddTextElement(root, name, value);
    };
    add(QStringLiteral("sourceFileName"), request.sourceFileName);
    add(QStringLiteral("delimiter"), request.delimiter);
    add(QStringLiteral("textQualifier"), request.textQualifier);
    add(QStringLiteral("isDelimited"), request.isDelimited ? QStringLiteral("yes") : QStringLiteral("no"));
    add(QStringLiteral("fieldStartPos"), request.fieldStartPos);
    add(QStringLiteral("fieldName"), request.fieldName);
    add(QStringLiteral("fieldCount"), QString::number(request.fieldCount));
    add(QStringLiteral("linesToSkip"), QString::number(request.linesToSkip));
    add(QStringLiteral("firstRowToImport"), QString::number(request.firstRowToImport));
    add(QStringLiteral("targetTableName"), request.targetTableName);
    add(QStringLiteral("targetDBName"), request.targetDBName);
    add(QStringLiteral("uid"), ConnectionUser(db));
    add(QStringLiteral("dsn"), ConnectionKey(db));
    // The password is kept only where the login remembers it.
    QString password;
    if (TTabrixDSNConfig config(ConnectionKey(db), false); (config.Load(), config.GetRememberPassword()))
        password = db->Password();
    QDomElement pwd = add(QStringLiteral("pwd"), password.isEmpty() ? QString() : ScrambleText(password));
    if (!password.isEmpty())
        TXMLAdapter::SetAttribute(pwd, QStringLiteral("encrypted"), QStringLiteral("true"));
    xml.AddIndent(root, 0);
    if (!xml.SaveToFile(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        request.lastError = xml.GetErrorText();
        return false;
    }
    return true;
}

bool ReadTemplate(TTextImporter &request, const QString &fileName, bool connect, QObject *owner)
{
    TXMLAdapter xml(nullptr, fileName);
    const QString notTemplate = fileName + QStringLiteral(" is not in an expected export template format. ");
    if (!xml.IsActive()) {
        request.lastError = notTemplate + xml.GetErrorText();
        LogError(request.lastError);
        return false;
    }
    const QString dsn = xml.GetValueOr(QStringLiteral("dsn"), 2, kInvalid);
    if (dsn == kInvalid || dsn.trimmed().isEmpty()) {
        request.lastError = notTemplate;
        LogError(request.lastError);
        return false;
    }
    const auto text = [&](const char *name) { return xml.GetElementText(QString::fromLatin1(name), 2); };
    const auto number = [&](const char *name, int def) {
        bool ok = false;
        const int n = text(name).trimmed().toInt(&ok);
        return ok ? n : def;
    };
    request.sourceFileName = text("sourceFileName");
    request.delimiter = text("delimiter");
    request.textQualifier = text("textQualifier");
    request.isDelimited = text("isDelimited") == QLatin1String("yes");
    request.fieldStartPos = text("fieldStartPos");
    request.fieldName = text("fieldName");
    request.fieldCount = number("fieldCount", 0);
    request.linesToSkip = number("linesToSkip", 0);
    request.firstRowToImport = number("firstRowToImport", 1);
    request.targetTableName = text("targetTableName");
    request.targetDBName = text("targetDBName");
    if (!connect)
        return true;
    QString password = text("pwd");
    if (xml.GetElementAttribute(QStringLiteral("pwd"), 2, QStringLiteral("encrypted")) == QLatin1String("true"))
        password = UnscrambleText(password);
    // A key holding "=" is a connection string without its password.
    TDirectDB *db = nullptr;
    if (dsn.contains(QLatin1Char('='))) {
        QString full = dsn.trimmed();
        if (!password.isEmpty())
            full += (full.endsWith(QLatin1Char(';')) ? QString() : QStringLiteral(";")) + QStringLiteral("PWD={")
                    + QString(password).replace(QLatin1Char('}'), QStringLiteral("}}")) + QStringLiteral("};");
        db = new TDirectDB(owner, QStringLiteral("-1"), QStringLiteral("-1"), full, true, false);
    } else {
        db = new TDirectDB(owner, text("uid"), password, dsn, true, false);
    }
    if (!db->connected) {
        request.lastError = QStringLiteral("Unable to establish connection to the target database. ")
                            + db->GetErrorListText(true);
        LogError(request.lastError);
        delete db;
        request.connection = nullptr;
        return false;
    }
    request.connection = db;
    return true;
}

qint64 ImportWithTemplate(TTextImporter &request, QObject *owner, const QString &fileName,
                          const TImportProgress &progress)
{
    std::unique_ptr<TDirectDB> opened;
    if (!request.connection) {
        if (!ReadTemplate(request, fileName, true, owner))
            return 0;
        opened.reset(request.connection);
        const QString target = request.targetDBName.trimmed();
        if (!target.isEmpty() && target != request.connection->GetDatabaseName()) {
            const QString error = request.connection->SetCurrentCatalog(target);
            if (!error.isEmpty()) {
                request.lastError = QStringLiteral("Unable to switch to desired database. ") + error;
                LogError(request.lastError);
                request.connection = nullptr;
                return 0;
            }
        }
    }
    const qint64 n = ImportTextFile(request, progress);
    if (opened)
        request.connection = nullptr;
    return std::max<qint64>(n, 0);
}
