/*
 * Fills a database table with generated rows, and reads and writes the template files that hold
 * the connection data, options and column rules for it. generateData() drives a run: PrepareRun()
 * connects and turns the rules into m_params and the INSERT text, BindParams() gives the
 * parameters their buffers, then AssignData() fills slots that SQLExecute sends singly or as
 * arrays. Progress, notes, errors and the end of a run leave through m_sink. m_params, m_holders
 * and m_paramRules share one index, so their order must agree. The driver holds addresses inside
 * m_params, so that list must not change between binding and the last execute.
 */
#include "design/gendata.h"
#include "design/gendatarun.h"

#include "app/binfield.h"
#include "app/datetimeutil.h"
#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/scramble.h"
#include "app/startupsettings.h"
#include "dbaccess/catalogrecords.h"
#include "dbaccess/directdb.h"
#include "dbaccess/namequoting.h"
#include "dbaccess/sqltypeclass.h"
#include "design/dataholder.h"
#include "design/morvaexception.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <exception>

namespace {

// WriteTemplate() puts this text first and ReadTemplate() compares it exactly, so a changed
// wording makes existing template files unreadable.
const char kTemplateHeader[] = "Tabrix Data Template File";
const char kInterrupted[] = "Operation interrupted on user's request";
constexpr int kMaxTextBuffer = 65536; // characters of the longest text value sent
constexpr qint32 kMaxTemplateFields = 100000;
constexpr qint64 kMinRuleBytes = 32 * 4; // a rule's 32 values take at least their 4-byte word each
constexpr qint64 kMaxBatchBytes = 1 << 20; // the most one parameter's array may take

// Surrounding blanks are accepted; an empty text, a fraction such as "12.5" or a number beyond 64
// bits gives false and leaves 0 in *value.
bool WholeNumber(const QString &text, qint64 *value)
{
    bool ok = false;
    *value = text.trimmed().toLongLong(&ok);
    return ok;
}

// Falls back silently, so a mistyped number in a rule acts like an empty one. Where the user has
// to be told, PrepareRun() calls WholeNumber() itself.
qint64 IntOr(const QString &text, qint64 fallback)
{
    qint64 v = 0;
    return WholeNumber(text, &v) ? v : fallback;
}

// An empty text and one that does not parse both give the invalid QDate.
QDate DateOf(const QString &dateList)
{
    if (dateList.trimmed().isEmpty())
        return QDate();
    QDateTime value;
    return CommaListToDateTimeQuiet(dateList, &value) ? value.date() : QDate();
}

// `text` into a wide buffer of `capacity` characters, cut between characters.
qint64 PutWide(char16_t *buffer, int capacity, const QString &text)
{
    // `capacity` leaves out the terminator, so the buffer needs capacity + 1 characters;
    // Param::wideStride is columnSize + 1 for this reason.
    qsizetype n = qMin<qsizetype>(text.size(), capacity);
    // A cut must not leave half a surrogate pair. With capacity 3 and the text "ab" plus one emoji
    // (4 code units), n starts at 3, unit 2 is the high half, and n drops to 2.
    if (n > 0 && n < text.size() && text.at(n - 1).isHighSurrogate())
        --n;
    std::copy(text.utf16(), text.utf16() + n, buffer);
    buffer[n] = 0;
    // ODBC counts the length of wide data in bytes, hence two per code unit.
    return static_cast<qint64>(n) * 2;
}

// False when `text` does not fit the narrow buffer.
bool PutNarrow(char *buffer, int capacity, const QString &text, qint64 *indicator)
{
    const qsizetype n = text.size();
    // Here `capacity` includes the terminator, unlike in PutWide(): a stride of 43 takes at most
    // 42 characters. A number is refused, not cut, because a shortened one would be another value.
    if (n + 1 > capacity)
        return false;
    const QChar *c = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        if (c[i].unicode() > 0x7f)
            return false; // no number
        buffer[i] = static_cast<char>(c[i].unicode());
    }
    // The indicator is written on success only; on false it keeps what the caller had set, though
    // part of the buffer may already be overwritten.
    buffer[n] = '\0';
    *indicator = n;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// construction

TGenData::TGenData(TGenDataSink sink, QList<TTDFieldInfo> *rules, TDGOptions *options, const QString &dataSource,
                   const QString &userId, const QString &password, const QString &catalog)
    : m_sink(std::move(sink)), m_rules(rules), m_options(options), m_dataSource(dataSource), m_userId(userId),
      m_password(password), m_catalog(catalog)
{
}

// Starts without rules or options. ReadTemplate() then creates lists owned by this object; until
// it succeeds, generateData() ends with an error.
TGenData::TGenData(TGenDataSink sink) : m_sink(std::move(sink)) {}

TGenData::~TGenData()
{
    FreeRun();
}

// The flag is kept beside the value so that a seed of 0 can be told from no seed at all.
void TGenData::SetSeed(quint32 seed)
{
    m_fixedSeed = true;
    m_seed = seed;
}

// An open m_db keeps the connection it was made with. The new values count from the next
// PrepareRun(), but runInterimQuery() reads these fields each time it connects.
void TGenData::SetConnectionData(const QString &dataSource, const QString &userId, const QString &password,
                                 const QString &catalog)
{
    m_dataSource = dataSource;
    m_userId = userId;
    m_password = password;
    m_catalog = catalog;
}

// Each part is the remainder below the next larger unit, and hours are not wrapped at 24. For
// 3723456 ms the text is "1:2:3.456".
QString TestDataRunTime(qint64 ms)
{
    return QStringLiteral("%1:%2:%3.%4").arg(ms / 3600000).arg(ms / 60000 % 60).arg(ms / 1000 % 60).arg(ms % 1000);
}

// Builds the closing sentence from two independent facts: the outcome selects the first part, the
// ending appends what became of the transaction. A run that completed and committed gets no second
// part, since the inserted and kept counts agree. A failure after 250 rows with a rollback reports
// 250 inserted and 0 kept.
QString TestDataEndText(const TGenDataEvent &end)
{
    const QString time = TestDataRunTime(end.runMs);
    QString text;
    switch (end.outcome) {
    case TGenDataEvent::kCompleted:
        text = QStringLiteral("Finished inserting %1 records  in: %2 sec.").arg(end.inserted).arg(time);
        break;
    case TGenDataEvent::kStopped:
        text = QStringLiteral("Stopped on your request after inserting %1 records  in: %2 sec.")
                   .arg(end.inserted)
                   .arg(time);
        break;
    case TGenDataEvent::kFailed:
        text = QStringLiteral("Failed after inserting %1 records  in: %2 sec.").arg(end.inserted).arg(time);
        break;
    }
    switch (end.ending) {
    case TGenDataEvent::kCommitted:
        if (end.outcome != TGenDataEvent::kCompleted)
            text += QStringLiteral(" The transaction was committed: the table kept %1 records.").arg(end.count);
        break;
    case TGenDataEvent::kRolledBack:
        text += QStringLiteral(" The transaction was rolled back: the table kept %1 records.").arg(end.count);
        break;
    case TGenDataEvent::kNotEnded:
        text += QStringLiteral(" The transaction was left open.");
        break;
    case TGenDataEvent::kNoTransaction:
        if (end.outcome != TGenDataEvent::kCompleted)
            text += QStringLiteral(" The table kept %1 records.").arg(end.count);
        break;
    }
    return text;
}

// Codes as used here: 2 a run starts, 1 a progress count, 3 the run has ended, 4 a note that does
// not stop the run, 5 an error. Codes 4 and 5 are logged before the sink is looked at, so their
// texts reach the log even without a sink.
void TGenData::Send(int code, qint64 count, const QString &text, TGenDataEvent::Ending ending)
{
    if (code == 5 || code == 4)
        DebugLog(text);
    if (!m_sink)
        return;
    TGenDataEvent event;
    event.code = code;
    event.count = count;
    event.text = text;
    event.ending = ending;
    // An error text may stay on the screen until the user closes it: that
    // time is not the run's.
    const qint64 start = code == 5 ? MonotonicMs() : 0;
    m_sink(event);
    // m_waitedMs is taken off the run time in generateData()'s finish step.
    if (code == 5)
        m_waitedMs += ElapsedMsSince(start);
}

// Shares m_failed with Fail(): after a reported failure the stop is not announced as well, and
// after a stop a later Fail() stays silent. The event carries code 5 like an error, with kStopped
// to tell the two apart.
void TGenData::Stopped()
{
    if (m_failed)
        return;
    m_failed = true;
    if (!m_sink)
        return;
    TGenDataEvent event;
    event.code = 5;
    event.text = QLatin1String(kInterrupted);
    event.outcome = TGenDataEvent::kStopped;
    m_sink(event);
}

// Reports the first failure and swallows those that follow from it. It returns false in either
// case, so a bool method can end with "return Fail(...)".
bool TGenData::Fail(const QString &text)
{
    if (!m_failed) {
        m_failed = true;
        Send(5, 0, text);
    }
    return false;
}

// ---------------------------------------------------------------------------
// templates

int TGenData::ReadTemplate(const QString &fileName, bool readRules)
{
    if (!QFileInfo::exists(fileName)) {
        Send(5, 0, QStringLiteral("File ") + fileName + QStringLiteral(" does not exist."));
        return 0;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        Send(5, 0, QStringLiteral("Unable to open file ") + fileName);
        return 0;
    }
    // One text serves all format errors; a rule that says why it was refused adds its number and
    // reason to it.
    const QString invalid =
        QStringLiteral("Invalid template file. This file does not appear to be a valid Tabrix template file.");
    // Everything is read aside and takes the engine's place only when the
    // whole file was read.
    QString header, dataSource, user, password, catalog;
    qint32 count = 0;
    int total = 0;
    bool ok = true;
    // Once `ok` is false it stays false, so several reads can follow one another and be tested
    // together. A result below 4 bytes counts as a failed read.
    auto text = [&](QString &value) {
        const int n = ReadStringField(file, value);
        ok = ok && n >= 4;
        total += qMax(n, 0);
    };
    text(header);
    if (!ok || header != QLatin1String(kTemplateHeader)) {
        Send(5, 0, invalid);
        return 0;
    }
    text(dataSource);
    text(user);
    text(password);
    text(catalog);
    const int n = ReadIntField(file, count);
    // The range is tested before the count is used, so that a negative or huge value from a
    // damaged file goes no further.
    ok = ok && n == 4 && count >= 0 && count <= kMaxTemplateFields;
    total += qMax(n, 0);
    // The rules follow the options: a count the rest of the file cannot hold
    // is refused before anything is set aside for it.
    ok = ok && count * kMinRuleBytes <= file.size() - file.pos();
    // Reading starts from a copy of the present options, so a failed read leaves the caller's
    // object as it was.
    TDGOptions options = m_options ? *m_options : TDGOptions();
    if (ok) {
        const int o = options.ReadFromFile(file);
        ok = o > 0;
        total += qMax(o, 0);
    }
    // A list supplied by the caller keeps its length, one entry per field of its table. Only
    // without such a list does the file's count set the length.
    QList<TTDFieldInfo> rules = m_rules ? *m_rules : QList<TTDFieldInfo>(ok ? count : 0);
    bool countDiffers = false;
    QString refusal;
    if (ok && readRules) {
        countDiffers = rules.size() != count;
        for (qint32 i = 0; ok && i < count; ++i) {
            // Rules beyond the list are still read, so that their errors are found and their bytes
            // counted, and are then dropped. With 5 fields and 7 rules in the file, the first 5
            // are taken over; with 3 rules, fields 4 and 5 keep what they had.
            TTDFieldInfo rule = i < rules.size() ? rules.at(i) : TTDFieldInfo();
            QString why;
            const int r = rule.ReadFromFile(file, &why);
            ok = r > 0;
            total += qMax(r, 0);
            if (!why.isEmpty())
                refusal = QStringLiteral(" Rule %1: %2.").arg(QString::number(i + 1), why);
            if (ok && i < rules.size())
                rules[i] = rule;
        }
    }
    if (!ok) {
        Send(5, 0, invalid + refusal);
        return 0;
    }
    // A differing count is reported but does not refuse the file: the rules that could be matched
    // by position are still taken over below.
    if (countDiffers)
        Send(5, 0, QStringLiteral("The number of fields in the template file does not match with the currently selected table"));
    m_dataSource = dataSource;
    m_userId = user;
    // The 8 has to match the one WriteTemplate() passes to ScrambleText(), or the password does
    // not come back.
    m_password = UnscrambleText(password, 8);
    m_catalog = catalog;
    // When the constructor was given pointers, the assignments here write into the caller's
    // objects; otherwise this object creates and owns them.
    if (!m_options) {
        m_ownOptions = std::make_unique<TDGOptions>();
        m_options = m_ownOptions.get();
    }
    *m_options = options;
    if (!m_rules) {
        m_ownRules = std::make_unique<QList<TTDFieldInfo>>();
        m_rules = m_ownRules.get();
    }
    *m_rules = rules;
    DebugLog(QStringLiteral("Bytes read from file: ") + QString::number(total));
    return total;
}

int TGenData::WriteTemplate(const QString &fileName)
{
    const QString failed = QStringLiteral("Could not create file: ") + fileName;
    // QSaveFile writes to a temporary file and replaces the target at commit(), so an existing
    // template survives a failed write.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        Send(5, 0, failed + QStringLiteral(" (") + file.errorString() + QLatin1Char(')'));
        return 0;
    }
    // The password is inside: only the owner may read the file.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Without options or rules, defaults and an empty rule list are written, which makes a
    // template with a field count of 0.
    const TDGOptions options = m_options ? *m_options : TDGOptions();
    const QList<TTDFieldInfo> rules = m_rules ? *m_rules : QList<TTDFieldInfo>();
    int total = 0;
    bool ok = true;
    auto add = [&](int n) {
        if (n < 0)
            ok = false;
        total += qMax(n, 0);
    };
    // The order of these fields is the file format, and ReadTemplate() reads them in the same
    // order. The rule count stands before the options, although the rules come after them.
    add(WriteStringField(file, QLatin1String(kTemplateHeader)));
    add(WriteStringField(file, m_dataSource));
    add(WriteStringField(file, m_userId));
    add(WriteStringField(file, ScrambleText(m_password, 8)));
    add(WriteStringField(file, m_catalog));
    add(WriteIntField(file, static_cast<qint32>(rules.size())));
    add(options.WriteToFile(file));
    for (const TTDFieldInfo &rule : rules)
        add(rule.WriteToFile(file));
    // Buffered bytes reach the disk at the flush: a full disk shows there.
    if (!ok || !file.flush() || file.error() != QFileDevice::NoError || !file.commit()) {
        file.cancelWriting();
        Send(5, 0, failed + QStringLiteral(" (") + file.errorString() + QLatin1Char(')'));
        return 0;
    }
    DebugLog(QStringLiteral("Bytes written to file: ") + QString::number(total));
    return total;
}

// ---------------------------------------------------------------------------
// a run

void TGenData::FreeRun()
{
    // Runs at the start of a run, at its end and on destruction. The connection, the INSERT text
    // and the copied rules are left alone, so m_db stays open until the next run or the
    // destructor.
    m_holders.clear();
    m_params.clear();
    m_sequences.clear();
    m_paramRules.clear();
}

// Checks the options, connects, finds the table and fills m_params and m_insertText. On false the
// error has already been sent. Each Param keeps a pointer into `rules`, so that list must stay
// unchanged for as long as m_params is in use; generateData() passes m_runRules.
bool TGenData::PrepareRun(const QList<TTDFieldInfo> &rules, const TDGOptions &options, qint64 *rowCount,
                          qint64 *interval)
{
    if (!WholeNumber(options.numberOfRecords, rowCount) || *rowCount < 0)
        return Fail(QStringLiteral("The number of records \"") + options.numberOfRecords
                    + QStringLiteral("\" is not a whole number"));
    *interval = 0;
    // With the interim query off the interval stays 0, so code that divides by it has to test
    // options.runInterimQuery first, as the insert loop does.
    if (options.runInterimQuery && (!WholeNumber(options.interimInterval, interval) || *interval < 1))
        return Fail(QStringLiteral("The interim query interval \"") + options.interimInterval
                    + QStringLiteral("\" is not a whole number of at least 1"));

    m_db = std::make_unique<TDirectDB>(m_userId, m_password, m_dataSource, QString());
    if (!m_db->connected)
        return Fail(QStringLiteral("Could not connect to ") + m_dataSource + QStringLiteral(": ")
                    + m_db->GetErrorListText(true));
    const QString catalogError = SwitchToCatalog(m_db.get(), m_catalog);
    if (!catalogError.isEmpty())
        return Fail(QStringLiteral("Unable to switch database catalog. Error: ") + catalogError);

    // The target table: owner and name apart.
    const QString tableText = options.tableName.trimmed();
    // A properly quoted name is split by the quoting rules, which lets a part contain a dot.
    // Anything else is cut at the first dot: "sales.orders" gives owner "sales" and table
    // "orders", while "orders" alone leaves the owner empty. A database without schemas takes the
    // whole text as the table name.
    QStringList parts;
    if (m_db->hasSchemaTerm && SplitQuotedName(tableText, m_db->identifierQuote, &parts) && parts.size() == 2) {
        m_owner = parts.at(0);
        m_table = parts.at(1);
    } else if (!m_db->hasSchemaTerm && SplitQuotedName(tableText, m_db->identifierQuote, &parts) && parts.size() == 1) {
        m_owner.clear();
        m_table = parts.at(0);
    } else {
        const qsizetype dot = m_db->hasSchemaTerm ? tableText.indexOf(QLatin1Char('.')) : -1;
        m_owner = dot < 0 ? QString() : tableText.left(dot);
        m_table = dot < 0 ? tableText : tableText.mid(dot + 1);
    }
    TDBTableHolder holder;
    holder.Name = m_table;
    holder.Owner = m_owner;
    m_db->FillColumnInformation(&holder);
    const QList<TDBFields *> columns = holder.fields ? *holder.fields : QList<TDBFields *>();
    // The column records are freed on every return from here on. What a Param needs later, such as
    // name, sizes and scale, is therefore copied, not pointed to.
    struct Cleanup {
        TDBTableHolder &h;
        ~Cleanup() { DeleteHolderLists(h); }
    } cleanup{holder};
    if (columns.isEmpty())
        return Fail(QStringLiteral("The table ") + tableText + QStringLiteral(" does not exist or has no columns"));

    // Parameters in rule order, each matched to its column by name.
    QString names;
    for (const TTDFieldInfo &rule : rules) {
        // Skipped rules get no Param, so an index into m_params is not an index into the rules.
        if (rule.autoNumber || rule.ignored)
            continue;
        // An exact match wins over one that differs in case, which matters where a table has both
        // "Id" and "ID".
        const TDBFields *column = nullptr;
        for (const TDBFields *c : columns)
            if (c->Name == rule.fieldName)
                column = c;
        for (int i = 0; !column && i < columns.size(); ++i)
            if (columns.at(i)->Name.compare(rule.fieldName, Qt::CaseInsensitive) == 0)
                column = columns.at(i);
        if (!column)
            return Fail(QStringLiteral("The column ") + rule.fieldName + QStringLiteral(" does not exist in the table ")
                        + tableText);
        // The rule's SQL type (the column's when the rule names none) decides
        // how values are made and bound; the type record found for it is the
        // SQL type the driver is told. A column type the driver reports but
        // does not list (SQLite's declared types) is bound as reported.
        const qint16 wantedType = static_cast<qint16>(rule.sqlType != 0 ? rule.sqlType : column->SQLType);
        const QString typeName = rule.sqlType != 0 ? rule.typeName : column->TypeName;
        const TSQLTypeInfo *type = m_db->FindType(wantedType, typeName);
        // Values are made for the wanted type but bound as the type the data source lists. If it
        // lists none, the column's own type is used, and that is accepted only when the rule asked
        // for that same type.
        qint16 boundType = type ? type->sqlType : column->SQLType;
        if (!type && wantedType != column->SQLType)
            return Fail(QStringLiteral("The data source has no type ") + typeName + QStringLiteral(" (SQL type ")
                        + QString::number(wantedType) + QStringLiteral(") for the column ") + rule.fieldName);
        Param p;
        p.rule = &rule;
        p.columnName = column->Name;
        p.sqlType = boundType;
        p.typeClass = GetSQLTypeClass(wantedType);
        p.qp.sqlType = boundType;
        p.qp.size = column->fSize;
        p.qp.decimalDigits = column->ibScale;
        p.scale = column->ibScale;
        // A column with no reported size, or a very large one, gets the cap of 65536 characters;
        // the width sets the buffer and thereby how many rows fit a batch.
        p.columnSize = column->fSize > 0 ? qMin<int>(column->fSize, kMaxTextBuffer) : kMaxTextBuffer;
        switch (p.typeClass) {
        case kTypeClassCharacter:
            p.cType = SQL_C_WCHAR;
            p.wideStride = p.columnSize + 1;
            break;
        case kTypeClassDateTime:
            p.cType = SQL_C_TYPE_TIMESTAMP;
            p.dateOnly = boundType == SQL_TYPE_DATE || boundType == SQL_DATE;
            // A timestamp bound narrower than its seconds loses them (the
            // SQLite driver reports 16 characters for its timestamps).
            if ((boundType == SQL_TYPE_TIMESTAMP || boundType == SQL_TIMESTAMP) && p.qp.size < 19)
                p.qp.size = 19;
            break;
        case kTypeClassNumeric:
            p.cType = SQL_C_CHAR;
            // sign, point and terminator beside the digits
            p.narrowStride = qMax(column->fSize, 40) + 3;
            break;
        // Binary columns are bound so that they take their place in the INSERT, but AssignParam()
        // sends NULL for them; the 8 bytes are never filled.
        case kTypeClassBinary:
            p.cType = SQL_C_BINARY;
            p.narrowStride = 8;
            break;
        default:
            p.cType = SQL_C_CHAR;
            p.narrowStride = 8;
            break;
        }
        if (rule.dataKind == kDataKindFormatted) {
            if (p.typeClass == kTypeClassNumeric) {
                // A unique numeric column without a start counts from 1. generateData() applies
                // the same default when it builds the list of starts, so the two places have to
                // agree.
                QString start = rule.seqStart;
                if (rule.unique && start.isEmpty())
                    start = QStringLiteral("1");
                p.sequence = !start.isEmpty();
                p.low = IntOr(rule.start, 0);
                p.high = IntOr(rule.end, 10000);
                p.increment = IntOr(rule.increment, 1);
            } else if (p.typeClass == kTypeClassDateTime) {
                p.rangeStart = DateOf(rule.start);
                p.rangeEnd = DateOf(rule.end);
                if (rule.unique) {
                    qint64 perDay = 1;
                    if (!rule.recordsPerDay.trimmed().isEmpty() && !WholeNumber(rule.recordsPerDay, &perDay))
                        return Fail(QStringLiteral("The records per day \"") + rule.recordsPerDay
                                    + QStringLiteral("\" of the column ") + rule.fieldName
                                    + QStringLiteral(" is not a whole number"));
                    // The upper bound is the number of milliseconds in a day, which also keeps the
                    // value within an int. An entry of 0 or less becomes 1.
                    p.perDay = static_cast<int>(qBound<qint64>(1, perDay, Q_INT64_C(86400000)));
                }
            }
        }
        m_params.push_back(std::move(p));
        names += (names.isEmpty() ? QString() : QStringLiteral(", ")) + QuotedNamePart(m_db.get(), column->Name, false);
    }
    QString placeholders;
    for (size_t i = 0; i < m_params.size(); ++i)
        placeholders += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    // Two columns a and b of the table t give "insert into t(a, b)" and "values(?, ?)", with names
    // quoted as the database needs. The placeholders follow the order of m_params, which
    // BindParams() relies on for its numbering.
    m_insertText = QStringLiteral("insert into ") + QuotedTableName(m_db.get(), m_owner, m_table, false)
                   + QLatin1Char('(') + names + QStringLiteral(") \r\nvalues(") + placeholders + QLatin1Char(')');
    return true;
}

// Allocates `batch` slots per parameter and binds them by column, so slot k of a buffer starts at
// k times the element length. The addresses given to the driver point into m_params: resizing it
// or its buffers afterwards would leave the statement with stale pointers.
bool TGenData::BindParams(SQLHSTMT stmt, int batch)
{
    for (size_t i = 0; i < m_params.size(); ++i) {
        Param &p = m_params[i];
        const size_t slotCount = static_cast<size_t>(batch);
        p.qp.lengthOrIndicator = SQL_NULL_DATA;
        void *buffer = nullptr;
        SQLLEN elementLength = 0;
        if (p.cType == SQL_C_WCHAR) {
            p.wide.assign(slotCount * static_cast<size_t>(p.wideStride), 0);
            buffer = p.wide.data();
            elementLength = static_cast<SQLLEN>(p.wideStride) * 2;
        } else if (p.cType == SQL_C_TYPE_TIMESTAMP) {
            p.stamps.assign(slotCount, SQL_TIMESTAMP_STRUCT{});
            buffer = p.stamps.data();
            elementLength = sizeof(SQL_TIMESTAMP_STRUCT);
        } else {
            p.narrow.assign(slotCount * static_cast<size_t>(p.narrowStride), 0);
            buffer = p.narrow.data();
            elementLength = p.narrowStride;
        }
        // With arrays the driver needs one indicator per row; for single rows the field in p.qp
        // serves. AssignParam() tells the two cases apart by whether p.indicators is empty.
        if (batch > 1)
            p.indicators.assign(slotCount, SQL_NULL_DATA);
        else
            p.indicators.clear();
        p.qp.value = buffer;
        qint64 *indicator = batch > 1 ? p.indicators.data() : &p.qp.lengthOrIndicator;
        // A size of 0 or less is passed as 1, because drivers may refuse a zero column size.
        const SQLULEN size = p.qp.size > 0 ? static_cast<SQLULEN>(p.qp.size) : 1;
        const SQLRETURN rc =
            SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, p.cType, p.qp.sqlType, size,
                             p.qp.decimalDigits, buffer, elementLength, reinterpret_cast<SQLLEN *>(indicator));
        if (!SQL_SUCCEEDED(rc)) {
            m_db->ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, false);
            return Fail(QStringLiteral("The column ") + p.columnName + QStringLiteral(" could not be bound: ")
                        + m_db->GetErrorListText(true));
        }
    }
    return true;
}

// Makes the value of one parameter for slot k by writing the buffer and then the indicator. Throws
// TMorvaException when a value does not fit, which ends the run. `p` must be an element of
// m_params, since its index is worked out from its address.
void TGenData::AssignParam(Param &p, int k)
{
    const TTDFieldInfo &r = *p.rule;
    qint64 &ind = p.indicators.empty() ? p.qp.lengthOrIndicator : p.indicators[static_cast<size_t>(k)];
    char16_t *w = p.wide.empty() ? nullptr : p.wide.data() + static_cast<size_t>(k) * p.wideStride;
    char *nb = p.narrow.empty() ? nullptr : p.narrow.data() + static_cast<size_t>(k) * p.narrowStride;
    SQL_TIMESTAMP_STRUCT *ts = p.stamps.empty() ? nullptr : &p.stamps[static_cast<size_t>(k)];
    const int c = p.typeClass;
    // Slots are reused by later batches, so NULL is set first; each early return below then sends
    // NULL and not the length of an earlier value.
    ind = SQL_NULL_DATA;
    if (c == kTypeClassBinary || c == kTypeClassOther || r.dataKind == kDataKindNull)
        return;
    // Bits are handled before the NULL percentage is looked at, so that percentage has no effect
    // on them.
    if (c == kTypeClassBit) {
        if (r.dataKind == kDataKindRandom)
            nb[0] = chance(50) ? '1' : '0';
        else if (r.dataKind == kDataKindFormatted)
            nb[0] = r.bitOn ? '1' : '0';
        else
            return;
        nb[1] = 0;
        ind = 1;
        return;
    }
    // This test depends on the numeric order of the kDataKind constants: a new kind has to lie
    // between the random and table kinds to get through.
    if (r.dataKind < kDataKindRandom || r.dataKind > kDataKindTable)
        return;
    // A value drawn as NULL leaves here before nextValue(), so for that row this column does not
    // ask its source for a value.
    if (chance(r.nullPercent))
        return;
    const size_t index = static_cast<size_t>(&p - m_params.data());
    switch (r.dataKind) {
    case kDataKindRandom:
        if (c == kTypeClassCharacter) {
            // The result is in characters and the indicator in bytes, hence the factor 2. The
            // length is held to the smaller of the column size and one less than the pool size.
            ind = 2 * static_cast<qint64>(RandomStringInto(w, qMin(p.columnSize, kPoolSize - 1), false));
        } else if (c == kTypeClassNumeric) {
            const int n = NumberInto(nb, p.narrowStride, p, static_cast<int>(index));
            // A random number that does not fit becomes NULL, whereas the formatted case below
            // throws: there the user asked for particular values.
            ind = n < 0 ? SQL_NULL_DATA : n;
        } else if (c == kTypeClassDateTime) {
            randomDate(ts, p.scale, QDate(), QDate(), true);
            if (p.dateOnly)
                ts->hour = ts->minute = ts->second = 0;
            ind = 0;
        }
        return;
    case kDataKindFormatted:
        if (c == kTypeClassCharacter) {
            bool sequence = false;
            bool padded = false;
            bool numericKey = false;
            // A unique numeric key takes precedence and is the one case that uses padding.
            // Otherwise uniqueness or a given start turns the sequence on.
            if (r.unique && r.numericKey) {
                sequence = numericKey = true;
                padded = !r.padding.isEmpty();
            } else if (r.unique || !r.seqStart.isEmpty()) {
                sequence = true;
            }
            ind = 2 * static_cast<qint64>(FormattedInto(w, r.format, static_cast<int>(index),
                                                        p.columnSize, sequence, padded, r.maxLength, numericKey,
                                                        r.padding));
        } else if (c == kTypeClassNumeric) {
            const int n = NumberInto(nb, p.narrowStride, p, static_cast<int>(index));
            if (n < 0)
                throw TMorvaException(1, QStringLiteral("A value does not fit the column ") + p.columnName);
            ind = n;
        } else if (c == kTypeClassDateTime) {
            if (r.unique)
                // A date column keeps no time of day: one value a day keeps it unique.
                sequentialDate(ts, static_cast<int>(index), p.dateOnly ? 1 : p.perDay, r.includeTime && !p.dateOnly);
            else
                randomDate(ts, p.scale, p.rangeStart, p.rangeEnd, r.includeTime);
            if (p.dateOnly)
                ts->hour = ts->minute = ts->second = 0, ts->fraction = 0;
            ind = 0;
        }
        return;
    default: {
        // A column fed from a text file or a table. Holders exist for those two kinds only and sit
        // at the index of their parameter.
        TDataHolder *h = m_holders.at(index).get();
        if (!h)
            return;
        const int limit = c == kTypeClassCharacter ? p.columnSize : 0;
        if (!h->nextValue(limit, m_holders, &p.scratch))
            return; // NULL in the source, or the source ran out
        if (c == kTypeClassCharacter) {
            ind = PutWide(w, p.columnSize, p.scratch);
        } else if (c == kTypeClassNumeric) {
            // A blank from the source means NULL for numbers and dates, while in a character
            // column it is kept as text.
            if (p.scratch.trimmed().isEmpty())
                return;
            if (!PutNarrow(nb, p.narrowStride, p.scratch.trimmed(), &ind))
                throw TMorvaException(1, QStringLiteral("The value ") + p.scratch
                                             + QStringLiteral(" does not fit the column ") + p.columnName);
        } else if (c == kTypeClassDateTime) {
            if (p.scratch.trimmed().isEmpty())
                return;
            QDateTime value;
            // One note per column and run: the flag lives in the Param, which is rebuilt for each
            // run, so a source full of bad dates does not flood the log.
            if (!CommaListToDateTimeQuiet(p.scratch, &value) && !p.badDateReported) {
                p.badDateReported = true;
                Send(4, 0, QStringLiteral("Date conversion error in the column ") + p.columnName + QStringLiteral(" (\"")
                               + p.scratch + QStringLiteral("\"). The date is set to January 1, 1990"));
            }
            DateTimeToOdbcTimestamp(value, ts);
            if (p.dateOnly)
                ts->hour = ts->minute = ts->second = 0, ts->fraction = 0;
            ind = 0;
        }
        return;
    }
    }
}

// Sets the savepoint a batch can be rolled back to, releasing the previous one so that they do not
// pile up. `state` belongs to the run and starts at 0. On false the caller stops batching and does
// not call again.
bool TGenData::MarkBatch(int *state)
{
    // 0: none yet; 1: the release of the last batch's savepoint and the new
    // one go in one call (a round trip less per batch on a server); 2: the
    // driver takes one statement per call.
    const QString mark = QStringLiteral("savepoint tabrix_batch");
    if (*state == 0) {
        *state = TOdbcLink::IsSqliteDriver(m_db->driverName) ? 2 : 1;
        return m_db->ExecDirect(mark);
    }
    if (*state == 1) {
        if (m_db->ExecDirect(QStringLiteral("release savepoint tabrix_batch; ") + mark))
            return true;
        *state = 2;
    }
    return m_db->ExecDirect(QStringLiteral("release savepoint tabrix_batch")) && m_db->ExecDirect(mark);
}

// With a parameter set size of 1 the driver reads slot 0 alone, so a row has to be moved there to
// be sent singly. Slot 0 is overwritten; going through k in rising order loses no unsent row.
void TGenData::MoveSlotToFirst(int k)
{
    for (Param &p : m_params) {
        const size_t from = static_cast<size_t>(k);
        if (!p.wide.empty())
            std::copy_n(p.wide.data() + from * p.wideStride, p.wideStride, p.wide.data());
        if (!p.narrow.empty())
            std::copy_n(p.narrow.data() + from * p.narrowStride, p.narrowStride, p.narrow.data());
        if (!p.stamps.empty())
            p.stamps[0] = p.stamps[from];
        if (!p.indicators.empty())
            p.indicators[0] = p.indicators[from];
    }
}

void TGenData::AssignData(int k)
{
    for (Param &p : m_params)
        AssignParam(p, k);
}

// Runs over a connection of its own, apart from the run's statement and transaction. Failures are
// sent as notes with code 4, so the inserting goes on.
void TGenData::runInterimQuery(const QString &query)
{
    TDirectDB db(m_userId, m_password, m_dataSource, QString());
    if (!db.connected) {
        Send(4, 0, QStringLiteral("Could not connect to the database to run the interim query"));
        return;
    }
    const QString error = SwitchToCatalog(&db, m_catalog);
    if (!error.isEmpty()) {
        Send(4, 0, QStringLiteral("Unable to switch database catalog. Error: ") + error);
        return;
    }
    if (!db.ExecuteToLog(query))
        Send(4, 0, QStringLiteral("The interim query failed: ") + db.GetErrorListText(true));
}

// Returns whether the rows were committed. It asks the user unless the options decide:
// autoRollback after an error or a stop, autoCommit after a full run.
bool TGenData::EndRun(bool error, bool stopped, bool transaction, const TDGOptions &options)
{
    if (!transaction)
        return true;
    bool commit = true;
    const qint64 asked = MonotonicMs();
    if (error) {
        if (options.autoRollback)
            commit = false;
        else
            commit = ShowBox({BoxKind::Confirmation, QStringLiteral("Confirm"),
                              (stopped ? QStringLiteral("Data generation was stopped on your request.")
                                       : QStringLiteral("An error occurred during data generation."))
                                  + QStringLiteral(" Would you like to ROLLBACK. If you say no, the transaction will "
                                                   "be COMMITTED"),
                              {QStringLiteral("&Yes"), QStringLiteral("&No")}, 0, 1, 0})
                     != 0;
    } else if (!options.autoCommit) {
        commit = ShowBox({BoxKind::Confirmation, QStringLiteral("Confirm"),
                          QStringLiteral("Would you like to COMMIT. If you say no, the transaction will be ROLLBACKED"),
                          {QStringLiteral("&Yes"), QStringLiteral("&No")}, 0, 1, 0})
                 == 0;
    }
    m_waitedMs += ElapsedMsSince(asked); // the question's time is the user's
    if (m_db->EndTransaction(commit))
        return commit;
    const QString text = m_db->GetErrorListText(true);
    if (commit) {
        Send(5, 0, QStringLiteral("The transaction could not be committed: ") + text);
        // After a failed commit a rollback is tried, so that the transaction does not stay open on
        // the connection.
        m_db->EndTransaction(false);
    } else {
        Send(5, 0, QStringLiteral("The transaction could not be rolled back: ") + text);
    }
    return false;
}

void TGenData::generateData()
{
    // Closes the connection of an earlier run and clears its results. The failure flag must be
    // reset too, or Fail() would stay silent for the whole run.
    m_db.reset();
    FreeRun();
    m_failed = false;
    m_rowCount = 0;
    m_waitedMs = 0;
    m_insertText.clear();
    const qint64 started = MonotonicMs();
    Send(2);
    // The run works on its own copies: the caller may edit its rules meanwhile.
    const TDGOptions options = m_options ? *m_options : TDGOptions();
    m_runRules = m_rules ? *m_rules : QList<TTDFieldInfo>();
    qint64 rowCount = 0;
    qint64 interval = 0;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    bool transaction = false;
    bool error = false;
    bool stopped = false;
    qint64 kept = 0;
    TGenDataEvent::Ending ending = TGenDataEvent::kNoTransaction;

    // Every way out of the run passes through here once, which gives the receiver one closing
    // event with code 3. It frees the statement while m_db is still open, and reads `kept` and
    // `ending`, so both have to be set before the call.
    auto finish = [&]() {
        FreeRun();
        if (stmt != SQL_NULL_HSTMT) {
            SQLFreeStmt(stmt, SQL_CLOSE);
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            stmt = SQL_NULL_HSTMT;
        }
        TGenDataEvent end;
        end.code = 3;
        end.count = kept;
        end.ending = ending;
        end.inserted = m_rowCount;
        // A stop also sets `error` and m_failed, so it has to be tested first to be reported as a
        // stop.
        if (stopped)
            end.outcome = TGenDataEvent::kStopped;
        else if (error || m_failed)
            end.outcome = TGenDataEvent::kFailed;
        end.runMs = qMax<qint64>(0, ElapsedMsSince(started) - m_waitedMs);
        if (m_sink)
            m_sink(end);
    };

    if (!m_options || !m_rules) {
        Fail(QStringLiteral("No test-data template was read: there are no rules to generate data with"));
        finish();
        return;
    }
    if (!PrepareRun(m_runRules, options, &rowCount, &interval)) {
        finish();
        return;
    }
    const SQLRETURN allocated = SQLAllocHandle(SQL_HANDLE_STMT, m_db->ConnectionHandle(), &stmt);
    if (!SQL_SUCCEEDED(allocated)) {
        stmt = SQL_NULL_HSTMT;
        m_db->ReportErrors(allocated, SQL_HANDLE_DBC, m_db->ConnectionHandle(), 0, false);
        Fail(QStringLiteral("No statement could be made: ") + m_db->GetErrorListText(true));
        finish();
        return;
    }
    // Connecting may take a while, so a stop requested meanwhile is honoured before anything is
    // sent.
    if (m_stop) {
        stopped = true;
        Stopped();
        finish();
        return;
    }
    if (m_params.empty()) {
        Fail(QStringLiteral("Every column of the table is left out: there is nothing to insert"));
        finish();
        return;
    }
    if (!m_db->Prepare(m_insertText, stmt)) {
        Fail(QStringLiteral("The INSERT could not be prepared: ") + m_db->GetErrorListText(true));
        finish();
        return;
    }
    DebugLog(QStringLiteral("New test data started. Number of parameters is ") + QString::number(m_params.size()));
    // Inside a transaction rows go to the driver in parameter arrays of
    // "TestDataBatchRows" rows (1: one by one), fewer where wide columns
    // would make the buffers large.
    int batch = 1;
    if (options.useTransaction) {
        // The widest slot limits the batch. A text column at the cap takes 65537 * 2 = 131074
        // bytes per row, and 1048576 / 131074 allows 7 rows instead of 100. The batch is also kept
        // between 1 and the number of rows wanted.
        batch = m_batchRowsSet ? m_batchRows : SettingInt(QStringLiteral("TestDataBatchRows"), 100);
        qint64 slotBytes = 1;
        for (const Param &p : m_params)
            slotBytes = qMax<qint64>(slotBytes, qMax<qint64>(qint64(p.wideStride) * 2, p.narrowStride));
        batch = static_cast<int>(qBound<qint64>(1, qMin<qint64>(batch, kMaxBatchBytes / slotBytes), qMax<qint64>(rowCount, 1)));
    }
    if (batch > 1) {
        const bool arrays =
            SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE, SQL_PARAM_BIND_BY_COLUMN, 0))
            && SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE,
                                            reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(batch)), 0));
        if (!arrays) {
            batch = 1; // the driver takes no arrays: one by one
            // The first attribute or the size may have been accepted before the refusal, so the
            // size is put back to a single row.
            SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(1)), 0);
        }
    }
    if (!BindParams(stmt, batch)) {
        finish();
        return;
    }

    // Sequences from the rules' starts; the draws and the pool from the seed.
    QStringList starts;
    // One entry per parameter keeps the list in step with m_params. For numbers the entry is one
    // below the start: "100" gives "99", and an empty or malformed start gives "0". Other columns
    // pass their start on as written.
    for (const Param &p : m_params) {
        if (p.typeClass == kTypeClassNumeric) {
            QString start = p.rule->seqStart;
            if (p.rule->unique && start.isEmpty())
                start = QStringLiteral("1");
            starts << QString::number(IntOr(start, 1) - 1);
        } else {
            starts << p.rule->seqStart;
        }
    }
    ResetSequences(starts);
    fillRandomPool();

    // Rows between two progress counts: 80 rows give 20, 1000 give 1000 / 50 = 20, and from 5000
    // on it stays at 100. The smallest result is 2, for 100 rows, so the modulo below cannot
    // divide by zero.
    const qint64 step = rowCount < 100 ? 20 : qMin<qint64>(rowCount / 50, 100);

    // The input sources: set up and opened before any row.
    try {
        // Three passes, because setup() is handed the whole m_holders list: all holders are
        // created first, then all set up, and only then are the primary ones opened. Merging the
        // loops would show a holder an incomplete list.
        m_holders.resize(m_params.size());
        m_paramRules.clear();
        for (const Param &p : m_params)
            m_paramRules.push_back(p.rule);
        for (size_t i = 0; i < m_params.size(); ++i) {
            const int kind = m_params[i].rule->dataKind;
            if (kind == kDataKindTextFile || kind == kDataKindTable)
                m_holders[i] = std::make_unique<TDataHolder>();
        }
        for (size_t i = 0; i < m_params.size(); ++i) {
            TDataHolder *h = m_holders[i].get();
            if (!h)
                continue;
            h->prepare();
            h->setOwnerWindow([this](int code, const QString &text) { Send(code, 0, text); });
            h->setRandomState(&m_randState);
            h->setup(m_paramRules, static_cast<int>(i), m_holders, rowCount);
        }
        for (auto &h : m_holders) {
            if (!h || !h->isPrimary())
                continue;
            if (h->isTableSource()) {
                h->buildSelect(m_holders, m_db.get());
                h->setConnectionInfo(m_catalog, m_dataSource, m_userId, m_password);
            }
            DebugLog(h->describe());
            h->open();
        }
    } catch (const std::exception &e) {
        Fail(QString::fromStdString(e.what()));
        finish();
        return;
    }

    // Starting the transaction after the sources are open means that the failures above have none
    // to end and can go straight to finish().
    if (options.useTransaction) {
        transaction = m_db->DisableAutoCommit();
        if (!transaction) {
            Fail(QStringLiteral("The transaction could not be started: ") + m_db->GetErrorListText(true));
            finish();
            return;
        }
    }

    // Batches end where a progress count or an interim query is due, and
    // the stop flag is read before each; values are drawn in row order
    // whatever the batch size, so a seed gives the same rows either way.
    qint64 arraySize = batch;
    int savepointState = 0;
    while (m_rowCount < rowCount) {
        if (m_stop) {
            stopped = true;
            Stopped();
            error = true;
            break;
        }
        // The batch shrinks to end on the next multiple. With step 20 and an interval of 30, the
        // counts go 0, 20, 30, 40, 60, so neither a progress count nor an interim query is skipped
        // over.
        qint64 n = qMin<qint64>(batch, rowCount - m_rowCount);
        n = qMin(n, step - m_rowCount % step);
        if (options.runInterimQuery)
            n = qMin(n, interval - m_rowCount % interval);
        // Declared outside the try so that the message can name the row: with 40 rows inserted and
        // k at 2, it is row 43.
        int k = 0;
        try {
            for (; k < n; ++k)
                AssignData(k);
        } catch (const std::exception &e) {
            Fail(QStringLiteral("Row ") + QString::number(m_rowCount + k + 1) + QStringLiteral(" could not be made: ")
                 + QString::fromStdString(e.what()));
            // From here on errors leave the loop and do not return, because EndRun() still has to
            // end the transaction.
            error = true;
            break;
        }
        if (batch > 1) {
            if (n != arraySize) {
                SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(n)), 0);
                arraySize = n;
            }
        }
        // A batch runs inside a savepoint: when one of its rows fails, the
        // batch is undone and sent again row by row, so that the failing row
        // is known and the rows before it stay with the run, as one by one.
        // A database without savepoints gets its rows one by one from here.
        bool oneByOne = false;
        if (batch > 1 && !MarkBatch(&savepointState)) {
            DebugLog(QStringLiteral("No savepoint for a batch; rows go one by one: ") + m_db->GetErrorListText(true));
            // The buffers stay bound as arrays. Later rows use slot 0 and its entry in
            // p.indicators, which is where the bound addresses point.
            batch = 1;
            oneByOne = true;
        }
        // When no savepoint could be set nothing has been sent yet; the success value only carries
        // the flow into the row-by-row branch.
        SQLRETURN rc = oneByOne ? SQLRETURN(SQL_SUCCESS) : SQLExecute(stmt);
        if (oneByOne || (!SQL_SUCCEEDED(rc) && batch > 1)) {
            // Takes back this batch alone. The savepoint itself remains, so the next MarkBatch()
            // can still release it.
            if (!oneByOne)
                m_db->ExecDirect(QStringLiteral("rollback to savepoint tabrix_batch"));
            SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(1)), 0);
            arraySize = 1;
            for (qint64 i = 0; i < n; ++i) {
                if (i > 0)
                    MoveSlotToFirst(static_cast<int>(i));
                rc = SQLExecute(stmt);
                if (!SQL_SUCCEEDED(rc))
                    break;
                // Counted one at a time so that the total stays right when a row fails. If the
                // sixth row of a batch fails after 40 rows, five are added and the message below
                // names row 46.
                ++m_rowCount;
            }
            // These rows are already in m_rowCount; without the zero, the addition below would
            // count them twice.
            n = 0;
        }
        if (!SQL_SUCCEEDED(rc)) {
            m_db->ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, false);
            Fail(QStringLiteral("Row ") + QString::number(m_rowCount + 1) + QStringLiteral(" could not be inserted: ")
                 + m_db->GetErrorListText(true));
            error = true;
            break;
        }
        m_rowCount += n;
        // The last count is left to the send after the loop, so the final number is not reported
        // twice.
        if (m_rowCount % step == 0 && m_rowCount != rowCount)
            Send(1, m_rowCount);
        if (options.runInterimQuery && m_rowCount % interval == 0) {
            Send(4, 0, QStringLiteral("Running interim query..."));
            runInterimQuery(options.interimQuery);
        }
    }
    if (!error)
        Send(1, m_rowCount);

    if (transaction) {
        // Runs after errors and stops as well, since the rows sent so far are still pending.
        // Without a commit the table keeps none of this run's rows, so `kept` is 0 whatever
        // m_rowCount says.
        const bool committed = EndRun(error, stopped, transaction, options);
        ending = committed ? TGenDataEvent::kCommitted : TGenDataEvent::kRolledBack;
        kept = committed ? m_rowCount : 0;
        m_db->ApplyAutoCommitOption();
    } else {
        kept = m_rowCount;
    }
    finish();
}
