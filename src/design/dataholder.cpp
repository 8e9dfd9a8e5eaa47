/*
 * Feeds generated rows with values from a sample text file or a table, caching one group of lines
 * or rows at a time. Call prepare, then setup in parameter order, which leaves one primary per
 * source; a table also needs buildSelect and its connection data before open reads the first
 * group. For each generated row the primary's nextValue moves the shared position and the
 * secondaries then read their fields there, so the primary has to be asked first. Reading is
 * sequential until the source runs out, or random within the cached group.
 */
#include "design/dataholder.h"

#include "app/datetimeutil.h"
#include "app/debuglog.h"
#include "dbaccess/directdb.h"
#include "dbaccess/namequoting.h"
#include "design/morvaexception.h"
#include "design/tdfieldinfo.h"

#include <QtGlobal>

namespace {

const QChar kFieldSeparator = QLatin1Char('|');

// A failure sets `ok` to false and a success leaves it alone, so several calls can share one flag
// that the caller sets to true first.
int TextToInt(const QString &text, int fallback, bool *ok)
{
    bool good = false;
    const int v = text.trimmed().toInt(&good);
    if (!good)
        *ok = false;
    return good ? v : fallback;
}

bool IsDateTimeSqlType(qint16 type)
{
    return type == 9 || type == 10 || type == 11 || type == 91 || type == 92 || type == 93;
}

// A sample line: trimmed of blanks and control characters at both ends.
QString TrimLine(const QString &line)
{
    qsizetype a = 0;
    qsizetype b = line.size();
    while (a < b && (line.at(a).isSpace() || line.at(a).category() == QChar::Other_Control))
        ++a;
    while (b > a && (line.at(b - 1).isSpace() || line.at(b - 1).category() == QChar::Other_Control))
        --b;
    return line.mid(a, b - a);
}

} // namespace

QString SwitchToCatalog(TDirectDB *db, const QString &catalog)
{
    if (catalog.isEmpty() || catalog == db->GetCurrentCatalog())
        return QString();
    QString error = db->SetCurrentCatalog(catalog);
    if (error.isEmpty() && db->GetCurrentCatalog() != catalog)
        error = QStringLiteral("the connection stays in the catalog ") + db->GetCurrentCatalog();
    return error;
}

TDataHolder::TDataHolder() = default;

TDataHolder::~TDataHolder()
{
    if (m_inputFile)
        m_inputFile->close();
}

// Must run before setup, which logs a message while m_empty is still true.
void TDataHolder::prepare()
{
    m_cache.clear();
    m_empty = false;
}

void TDataHolder::notice(int code, const QString &text) const
{
    if (m_notice)
        m_notice(code, text);
}

// One step of a linear congruential generator whose state lives outside the holder, so
// setRandomState must come before a random read. The result lies in 0 to 32767: a state of 1
// becomes 22695478 and yields 346.
quint16 TDataHolder::draw()
{
    quint32 &s = *m_randomState;
    s = s * 22695477u + 1u;
    return static_cast<quint16>((s >> 16) & 0x7fff);
}

// A holder already claimed as secondary returns at once, so in parameter order the first parameter
// of a source stays primary. With parameters 0 and 2 on one table, setup for 0 claims 2, and setup
// for 2 then changes nothing.
void TDataHolder::setup(const std::vector<const TTDFieldInfo *> &rules, int index,
                        std::vector<std::unique_ptr<TDataHolder>> &holders, qint64 rowCount)
{
    if (m_empty)
        DebugLog(QStringLiteral("The object's empty flag is up. Something is wrong."));
    if (!m_primary)
        return;
    const TTDFieldInfo &own = *rules.at(index);
    if (own.dataKind == kDataKindTextFile) {
        m_sourceName = own.inputFile;
        // The empty field name is what marks a text file: isTableSource tests nothing else.
        m_fieldName.clear();
    } else {
        m_sourceName = GetSourceTableName(own);
        m_fieldName = own.inputField;
    }
    const int n = static_cast<int>(rules.size());
    for (int j = 0; j < n; ++j) {
        const TTDFieldInfo &r = *rules.at(j);
        TDataHolder *h = holders.at(j).get();
        if (!h)
            continue;
        bool ok = true;
        if (j == index) {
            m_cacheCount = TextToInt(r.cacheCount, 1000, &ok);
            m_cachePercent = TextToInt(r.cachePercent, 100, &ok);
            m_token = TextToInt(r.tokenNumber, 1, &ok);
            // One bad number resets all three, so a percent of 50 beside a count of "abc" becomes
            // 100 too.
            if (!ok) {
                m_cacheCount = 1000;
                m_cachePercent = 100;
                m_token = 1;
            }
            m_sequential = r.sequentialRead;
            m_totalRecordsToProcess = rowCount;
            continue;
        }
        if (j < index)
            continue;
        const bool sameFile = r.dataKind == kDataKindTextFile && own.dataKind == kDataKindTextFile
                              && r.inputFile == m_sourceName;
        const bool sameTable = r.dataKind == kDataKindTable && own.dataKind == kDataKindTable
                               && GetSourceTableName(r) == m_sourceName && r.inputOwner == own.inputOwner
                               && r.inputTable == own.inputTable;
        if (!sameFile && !sameTable)
            continue;
        h->m_primaryIndex = index;
        h->m_primary = false;
        h->m_sourceName = m_sourceName;
        h->m_fieldName = sameTable ? r.inputField : QString();
        h->m_totalRecordsToProcess = rowCount;
        h->m_cacheCount = TextToInt(r.cacheCount, 1000, &ok);
        h->m_token = TextToInt(r.tokenNumber, 1, &ok);
        h->m_cachePercent = TextToInt(r.cachePercent, 100, &ok);
        h->m_sequential = r.sequentialRead;
        if (!ok) {
            DebugLog(QStringLiteral("Either cache number or token number is not a valid integer. The value is set to 1000"));
            h->m_cacheCount = 1000;
        }
    }
    // A group of 0 lines would leave the cache empty and make open report an empty source.
    if (m_cacheCount < 1)
        m_cacheCount = 1;
    if (m_cachePercent < 1)
        m_cachePercent = 1;
    m_ownerName = own.inputOwner;
    m_tableName = own.inputTable;
}

// Meant for the primary, after setup has linked the secondaries. The token numbers from the rules
// are replaced by places in the select list: holders for columns A and B get tokens 1 and 2. A
// column used by two parameters is listed twice, each with its own token.
void TDataHolder::buildSelect(std::vector<std::unique_ptr<TDataHolder>> &holders, TDirectDB *connection)
{
    QString columns;
    int position = 0;
    for (auto &h : holders) {
        if (!h || h->m_sourceName != m_sourceName || h->m_fieldName.isEmpty())
            continue;
        if (h.get() != this && h->m_primaryIndex < 0)
            continue;
        columns += (position == 0 ? QStringLiteral("select ") : QStringLiteral(", "))
                   + QuotedNamePart(connection, h->m_fieldName, false);
        h->m_token = ++position;
    }
    m_selectText = columns + QStringLiteral(" from ") + QuotedTableName(connection, m_ownerName, m_tableName, false);
}

void TDataHolder::setConnectionInfo(const QString &catalog, const QString &dataSource, const QString &user,
                                    const QString &password)
{
    m_catalog = catalog;
    m_dataSource = dataSource;
    m_userId = user;
    m_password = password;
}

// Also called by readTableGroup when the connection was dropped after a group, so the login data
// stay in the holder and the catalog is switched again on each new connection.
void TDataHolder::connectSource()
{
    m_dbConn = std::make_unique<TDirectDB>(m_userId, m_password, m_dataSource, QString());
    if (!m_dbConn->connected)
        throw TMorvaException(1, QStringLiteral("Could not connect to read the table ") + m_sourceName + QStringLiteral(": ")
                                     + m_dbConn->GetErrorListText(true));
    const QString error = SwitchToCatalog(m_dbConn.get(), m_catalog);
    if (!error.isEmpty())
        throw TMorvaException(1, QStringLiteral("Unable to switch database catalog. Error: ") + error);
    m_reopenPerGroup = TOdbcLink::IsSqliteDriver(m_dbConn->driverName);
}

void TDataHolder::open()
{
    if (!m_primary)
        return;
    if (isTableSource()) {
        connectSource();
    } else {
        m_inputFile = std::make_unique<QFile>(m_sourceName);
        if (!m_inputFile->open(QIODevice::ReadOnly))
            throw TMorvaException(1, QStringLiteral("Could not open file ") + m_sourceName + QStringLiteral(": ")
                                         + m_inputFile->errorString());
    }
    m_recSoFar = 0;
    refill();
    // refill has no earlier group to put back here, so an empty cache means an empty source. A
    // file with a single blank line passes, with one empty value.
    if (m_cache.empty()) {
        if (isTableSource())
            throw TMorvaException(1, QStringLiteral("There are no records in the ") + m_sourceName
                                         + QStringLiteral(" table. Due to the foreign key relationship you must insert data into ")
                                         + m_sourceName + QStringLiteral(" first"));
        throw TMorvaException(1, QStringLiteral("The input file ") + m_sourceName
                                     + QStringLiteral(" holds no line to take values from"));
    }
}

// The line "a||b" becomes three values with an empty one in the middle. The `nulls` list stays
// empty, which nextValue takes as no NULLs.
int TDataHolder::readFileGroup(int limit)
{
    int read = 0;
    while (read < limit && !m_inputFile->atEnd()) {
        const QByteArray bytes = m_inputFile->readLine();
        if (bytes.isEmpty() && m_inputFile->error() != QFileDevice::NoError)
            throw TMorvaException(1, QStringLiteral("Could not read file ") + m_sourceName + QStringLiteral(": ")
                                         + m_inputFile->errorString());
        TSourceRow row;
        row.values = TrimLine(QString::fromUtf8(bytes)).split(kFieldSeparator);
        m_cache.push_back(std::move(row));
        ++read;
    }
    if (m_inputFile->atEnd())
        m_endOfInput = true;
    return read;
}

int TDataHolder::readTableGroup(int limit)
{
    if (!m_dbConn)
        connectSource();
    TDirectDB *db = m_dbConn.get();
    if (db->statementState == -1 || m_reopenPerGroup) {
        if (!db->ExecDirect(m_selectText))
            throw TMorvaException(1, QStringLiteral("Could not read the table ") + m_sourceName + QStringLiteral(": ")
                                         + db->GetErrorListText(true));
        m_columns = db->GetResultColumnCount();
        m_columnTypes.clear();
        for (int c = 1; c <= m_columns; ++c) {
            SQLULEN size = 0;
            QString name;
            SQLSMALLINT type = 0;
            db->DescribeColumn(c, &size, &name, &type);
            m_columnTypes.append(type);
        }
        // A statement read again from its start skips the rows of the groups before.
        for (qint64 skip = 0; m_reopenPerGroup && skip < m_readTotal; ++skip) {
            // m_readTotal grows only after this method returns, so it counts the earlier groups:
            // the third group of 1000 skips 2000 rows.
            if (!db->Fetch())
                break;
        }
    }
    int read = 0;
    QString text;
    // Reaching the limit leaves m_endOfInput false even after the very last row; the next group
    // then reads nothing and sets it.
    while (read < limit) {
        if (!db->Fetch()) {
            m_endOfInput = true;
            break;
        }
        TSourceRow row;
        row.values.reserve(m_columns);
        for (int c = 1; c <= m_columns; ++c) {
            bool isNull = false;
            if (IsDateTimeSqlType(m_columnTypes.at(c - 1))) {
                QDateTime value;
                if (db->GetDataAsDateTime(c, &value))
                    text = DateTimeToCommaList(value);
                else
                    isNull = true;
            } else {
                if (!db->ReadWideText(c, -1, QString(), &text))
                    throw TMorvaException(1, QStringLiteral("Could not read the table ") + m_sourceName
                                                 + QStringLiteral(": ") + db->GetErrorListText(true));
                isNull = db->LastValueWasNull();
            }
            row.values.append(isNull ? QString() : text);
            row.nulls.append(isNull);
        }
        m_cache.push_back(std::move(row));
        ++read;
    }
    // No cursor may keep the source locked: it may be the target's own SQLite
    // file, whose inserts and commit would then fail. A closed cursor of
    // that driver still holds its read lock, so its connection goes.
    if (m_reopenPerGroup)
        m_dbConn.reset();
    else if (m_endOfInput)
        db->CloseStatement();
    return read;
}

void TDataHolder::refill()
{
    if (m_endOfInput)
        return; // the last group stays in use
    std::vector<TSourceRow> previous;
    previous.swap(m_cache);
    m_recSoFar = 0;
    notice(4, isTableSource() ? QStringLiteral("Reading input from table...") : QStringLiteral("Reading input file..."));
    const int read = isTableSource() ? readTableGroup(m_cacheCount) : readFileGroup(m_cacheCount);
    m_readTotal += read;
    if (read > 0)
        m_everRead = true;
    // The source can end exactly at a group border, so a read of no rows puts the former group
    // back; random reads need a cache that is not empty.
    if (m_cache.empty())
        m_cache.swap(previous);
}

bool TDataHolder::advance()
{
    if (m_ranOut)
        return false;
    if (m_sequential) {
        if (m_cursor + 1 >= static_cast<qint64>(m_cache.size())) {
            if (!m_endOfInput) {
                // Cleared first so that refill cannot put the old group back, which would serve
                // its rows a second time instead of ending the sequence.
                m_cache.clear();
                refill();
                m_cursor = -1;
            }
            if (m_endOfInput && m_cursor + 1 >= static_cast<qint64>(m_cache.size())) {
                // Set once and kept, so the notice appears a single time and later calls return
                // false at the top.
                m_ranOut = true;
                const QString what = isTableSource() ? QStringLiteral("rows read from table ")
                                                     : QStringLiteral("lines read from sample text file ");
                notice(4, QStringLiteral("ERROR: Total number of records to insert are ")
                              + QString::number(m_totalRecordsToProcess) + QStringLiteral(", but total number of ")
                              + what + m_sourceName + QStringLiteral(", is ") + QString::number(m_readTotal)
                              + QStringLiteral(". The rows after that get NULL."));
                return false;
            }
        }
        ++m_cursor;
        ++m_recSoFar;
        return true;
    }
    // With 5000 rows and 10 percent the limit is 500, so the group is replaced once the count has
    // reached 501. At 100 percent the count does not pass the limit while the run makes its 5000
    // rows, and the first group serves them all.
    const qint64 group = m_totalRecordsToProcess * m_cachePercent / 100;
    if (m_recSoFar > group)
        refill();
    m_cursor = draw() % static_cast<qint64>(m_cache.size());
    ++m_recSoFar;
    return true;
}

// The pointer leads into m_cache and is valid until the next refill. A negative cursor means
// nothing was taken yet, so the first call moves on even without being asked to.
const TSourceRow *TDataHolder::currentRow(bool advanceIt, std::vector<std::unique_ptr<TDataHolder>> &)
{
    if (advanceIt || m_cursor < 0) {
        if (!advance())
            return nullptr;
    }
    if (m_ranOut || m_cursor < 0 || m_cursor >= static_cast<qint64>(m_cache.size()))
        return nullptr;
    return &m_cache.at(static_cast<size_t>(m_cursor));
}

bool TDataHolder::nextValue(int maxLength, std::vector<std::unique_ptr<TDataHolder>> &holders, QString *value)
{
    // m_primaryIndex is a place in `holders`, so the vector must keep the order it had in setup.
    TDataHolder *q = m_primary ? this : holders.at(static_cast<size_t>(m_primaryIndex)).get();
    const TSourceRow *row = q->currentRow(m_primary, holders);
    if (!row)
        return false;
    // Tokens count from 1: on the line "a|b|c" token 3 gives "c", and token 4 gives an empty text
    // rather than NULL.
    const int k = m_token - 1;
    if (k < 0 || k >= row->values.size()) {
        value->clear();
        return true; // no such field: an empty value
    }
    if (k < row->nulls.size() && row->nulls.at(k))
        return false;
    *value = row->values.at(k);
    // A surrogate pair is not split: with maxLength 5 and a high surrogate at index 4, four units
    // remain.
    if (maxLength > 0 && value->size() > maxLength)
        value->truncate(value->at(maxLength - 1).isHighSurrogate() ? maxLength - 1 : maxLength);
    return true;
}
