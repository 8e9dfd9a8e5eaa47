#include "databag/dbrestorerun.h"

#include "app/datafolder.h"
#include "app/debuglog.h"
#include "app/msgmanager.h"
#include "app/startupsettings.h"
#include "catalog/dbtable.h"
#include "app/binfield.h"
#include "catalog/dbtablecollection.h"
#include "databag/databag.h"
#include "databag/databagnames.h"
#include "databag/filetar.h"
#include "catalog/dbplugin.h"
#include "dbaccess/directdb.h"
#include "query/localvars.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>

#include <sql.h>
#include <sqlext.h>

namespace {
// A line no statement holds: joins statements already split.
const QString kStatementBreak = QStringLiteral("\x01GO\x01");

bool HasControlCharacter(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

// The object name inside a member name "temp_" + kind + "_" + name + extension.
QString ObjectNameOf(const QString &member, char kind)
{
    const QString prefix = QStringLiteral("temp_") + QChar::fromLatin1(char(kind | 0x20)) + QLatin1Char('_');
    const QString extension = kind == 'T' ? QStringLiteral(".dbg") : QStringLiteral(".sql");
    if (member.startsWith(prefix) && member.endsWith(extension) && member.size() > prefix.size() + extension.size())
        return member.mid(prefix.size(), member.size() - prefix.size() - extension.size());
    return member;
}

QString BareName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.mid(dot + 1);
}

// One name part in the target's quotes, never split at a dot.
QString QuotedPart(TDirectDB *db, const QString &part)
{
    const QString q = db->identifierQuote.trimmed();
    if (q.isEmpty())
        return part;
    return q + QString(part).replace(q, q + q) + q;
}

// A table name in the target's quotes, owner and name apart (a dot inside
// either stays part of it).
QString QuotedTable(TDirectDB *db, const TTableName &table)
{
    if (table.owner.isEmpty())
        return QuotedPart(db, table.name);
    return QuotedPart(db, table.owner) + QLatin1Char('.') + QuotedPart(db, table.name);
}

// A procedure's name as its DROP takes it: owner and name quoted apart, the
// name without the ";1" or ";0" some drivers append.
QString QuotedProcedure(TDirectDB *db, const QString &qualified)
{
    QString name = qualified;
    if (name.endsWith(QStringLiteral(";1")) || name.endsWith(QStringLiteral(";0")))
        name.chop(2);
    return QuotedTable(db, ParseTableNameText(name, db->hasSchemaTerm));
}

// Runs one statement; a result it gives (a SELECT in a script) is closed, so
// that the connection takes the next statement.
bool Exec(TDirectDB *db, const QString &sql)
{
    const bool ok = db->ExecDirect(sql);
    if (ok)
        db->CloseCursor();
    return ok;
}

// The catalog writes "ERROR" for a column whose type the driver did not
// list; such a script would make a different table (SQLite takes "ERROR" as
// a column name), so the table is made from the bag's columns instead.
bool HasUnknownColumnType(const QString &script)
{
    for (const QString &line : script.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed == QStringLiteral("ERROR") || trimmed == QStringLiteral("ERROR,"))
            return true;
    }
    return false;
}

void CountError(const QString &text)
{
    DebugLog(text);
    TMessageManager::GetInstance()->IncrementErrorCount();
    TMessageManager::GetInstance()->AddMessage(text, QStringLiteral("ERROR"));
}
} // namespace

TDBRestoreRun::TDBRestoreRun(const QString &containerPath) : m_path(containerPath) {}

TDBRestoreRun::~TDBRestoreRun() = default;

QStringList TDBRestoreRun::ParentsOf(const QString &description)
{
    QStringList parents;
    static const QRegularExpression entry(QStringLiteral("\\(([^()]*)\\.[^.()]*\\)"));
    auto it = entry.globalMatch(description);
    while (it.hasNext()) {
        const QString parent = it.next().captured(1);
        if (!parents.contains(parent))
            parents << parent;
    }
    return parents;
}

QStringList TDBRestoreRun::SplitStatements(const QString &script, const QString &terminator)
{
    QStringList statements;
    QString current;
    const QString term = terminator.trimmed();
    const bool semicolon = term == QStringLiteral(";");
    auto flush = [&] {
        if (!current.trimmed().isEmpty())
            statements << current.trimmed();
        current.clear();
    };
    for (const QString &line : QString(script).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!term.isEmpty() && trimmed.compare(term, Qt::CaseInsensitive) == 0) {
            flush();
            continue;
        }
        if (semicolon && trimmed.endsWith(QLatin1Char(';'))) {
            current += line.left(line.lastIndexOf(QLatin1Char(';'))) + QLatin1Char('\n');
            flush();
            continue;
        }
        current += line + QLatin1Char('\n');
    }
    flush();
    return statements;
}

bool TDBRestoreRun::Open()
{
    m_rows.clear();
    m_tar = std::make_unique<TFileTar>(m_path);
    if (!m_tar->ReadDirectory()) {
        m_error = m_tar->GetErrorText();
        return false;
    }
    QList<TRestoreOrderRow> tables, scripts, triggers;
    for (int i = 0; i < m_tar->GetRecordCount(); ++i) {
        const TTarFileRecord &record = *m_tar->GetRecords()[size_t(i)];
        TRestoreOrderRow row;
        row.member = i;
        row.kind = record.kind;
        row.name = ObjectNameOf(record.fileName, record.kind);
        row.targetName = row.name;
        row.description = record.description.trimmed();
        if (row.kind == 'T')
            tables << row;
        else if (row.kind == 'R')
            triggers << row;
        else
            scripts << row;
    }
    // Parents before children; a table whose parents never come (a cycle, a
    // parent not in the container) follows in container order.
    QSet<QString> placed;
    QSet<QString> present;
    for (const TRestoreOrderRow &row : tables)
        present.insert(BareName(row.name));
    while (!tables.isEmpty()) {
        bool moved = false;
        for (int i = 0; i < tables.size(); ++i) {
            bool ready = true;
            for (const QString &parent : ParentsOf(tables[i].description))
                if (parent != BareName(tables[i].name) && present.contains(parent) && !placed.contains(parent))
                    ready = false;
            if (ready) {
                placed.insert(BareName(tables[i].name));
                m_rows << tables.takeAt(i);
                moved = true;
                break;
            }
        }
        if (!moved) {
            placed.insert(BareName(tables.first().name));
            m_rows << tables.takeFirst();
        }
    }
    m_rows << scripts << triggers;
    return true;
}

std::unique_ptr<QTemporaryDir> TDBRestoreRun::MakeWorkFolder()
{
    auto work = std::make_unique<QTemporaryDir>(QFileInfo(m_path).absolutePath() + QStringLiteral("/.tabrix-restore-XXXXXX"));
    if (!work->isValid())
        work = std::make_unique<QTemporaryDir>(GetDataFolder() + QStringLiteral(".tabrix-restore-XXXXXX"));
    if (!work->isValid()) {
        m_error = QStringLiteral("Unable to create a work folder: ") + work->errorString();
        return nullptr;
    }
    return work;
}

bool TDBRestoreRun::ReadBagHeader(int member, QString *tableName, QString *createScript) const
{
    // The header is read from the container in place: the DataBag's first
    // six texts, within the member's bytes.
    const TTarFileRecord &record = *m_tar->GetRecords()[size_t(member)];
    QFile in(m_path);
    constexpr qint64 kHeaderBytes = 16 << 20;
    if (record.Size() <= 0 || !in.open(QIODevice::ReadOnly) || !in.seek(record.start))
        return false;
    QByteArray bytes = in.read(std::min<qint64>(record.Size(), kHeaderBytes));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QString texts[6];
    for (QString &text : texts)
        if (ReadStringField(buffer, text) < 0)
            return false;
    *tableName = texts[4];
    *createScript = texts[5];
    return true;
}

void TDBRestoreRun::ProposeTargetNames(bool keepOwner)
{
    if (!m_tar)
        return;
    for (TRestoreOrderRow &row : m_rows) {
        if (row.kind != 'T' || row.targetName != row.name)
            continue;
        QString tableName, createScript;
        TTableName table = ReadBagHeader(row.member, &tableName, &createScript)
                               ? SplitBagTableName(tableName, createScript)
                               : SplitBagTableName(row.name, QString());
        if (!keepOwner)
            table.owner.clear();
        row.targetName = TableNameText(table);
    }
}

bool TDBRestoreRun::ReadSource()
{
    m_sourceDbms.clear();
    m_created = 0;
    if (!m_tar)
        return false;
    int sample = -1;
    for (int i = 0; i < m_tar->GetRecordCount(); ++i) {
        const TTarFileRecord &record = *m_tar->GetRecords()[size_t(i)];
        if (record.kind == 'T' && (sample < 0 || record.Size() < m_tar->GetRecords()[size_t(sample)]->Size()))
            sample = i;
    }
    if (sample < 0)
        return false;
    const TTarFileRecord &record = *m_tar->GetRecords()[size_t(sample)];
    auto work = MakeWorkFolder();
    if (!work)
        return false;
    const QString file = m_tar->ExtractFile(work->path(), sample);
    if (file.isEmpty()) {
        m_error = QStringLiteral("Unable to extract ") + record.fileName + QStringLiteral(" from ") + m_path;
        return false;
    }
    TDataBag bag;
    if (!bag.Open(file)) {
        m_error = bag.GetLastError();
        return false;
    }
    m_sourceDbms = bag.GetDBMSName();
    m_created = record.added;
    return true;
}

QString TDBRestoreRun::ExtractRow(int index, std::unique_ptr<QTemporaryDir> *work, QString *error)
{
    error->clear();
    if (!m_tar || index < 0 || index >= m_rows.size()) {
        *error = QStringLiteral("Selected file is NULL. Cannot continue");
        return QString();
    }
    *work = MakeWorkFolder();
    if (!*work) {
        *error = m_error;
        return QString();
    }
    const TRestoreOrderRow &row = m_rows[index];
    const QString file = m_tar->ExtractFile((*work)->path(), row.member);
    if (file.isEmpty())
        *error = QStringLiteral("Unable to extract ") + m_tar->GetRecords()[size_t(row.member)]->fileName
                 + QStringLiteral(" from ") + m_path;
    return file;
}

QString TDBRestoreRun::ScriptOf(int index, QString *error)
{
    if (index >= 0 && index < m_rows.size() && m_rows[index].kind != 'T' && m_rows[index].kind != 'V'
        && m_rows[index].kind != 'P' && m_rows[index].kind != 'R') {
        *error = QStringLiteral("No script available for the selected object");
        return QString();
    }
    std::unique_ptr<QTemporaryDir> work;
    const QString file = ExtractRow(index, &work, error);
    if (file.isEmpty())
        return QString();
    if (m_rows[index].kind == 'T') {
        TDataBag bag;
        if (!bag.Open(file)) {
            *error = bag.GetLastError();
            return QString();
        }
        return bag.GetCreateScript();
    }
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Unable to read ") + m_rows[index].name + QStringLiteral(": ") + in.errorString();
        return QString();
    }
    return QString::fromUtf8(in.readAll());
}

QString TDBRestoreRun::TargetScriptOf(int index, TDirectDB *target, const QString &tableName, bool sameDbms,
                                      QString *error)
{
    std::unique_ptr<QTemporaryDir> work;
    const QString file = ExtractRow(index, &work, error);
    if (file.isEmpty())
        return QString();
    TDataBag bag;
    if (m_rows[index].kind != 'T' || !bag.Open(file)) {
        *error = m_rows[index].kind != 'T' ? QStringLiteral("No script available for the selected object")
                                           : bag.GetLastError();
        return QString();
    }
    if (sameDbms && !bag.GetCreateScript().trimmed().isEmpty() && !HasUnknownColumnType(bag.GetCreateScript())
        && ParseTableNameText(tableName, target->hasSchemaTerm)
               == SplitBagTableName(bag.GetTableName(), bag.GetCreateScript()))
        return bag.GetCreateScript();
    return bag.CreateTargetTable(target, tableName);
}

QString TDBRestoreRun::TargetNameFromScript(const QString &script)
{
    static const int kLead = 13; // "create table "
    // The first line; a stored script may begin with comments or blank
    // lines, and then its first CREATE TABLE line counts.
    QString first = script.section(QLatin1Char('\n'), 0, 0).trimmed();
    if (!first.startsWith(QStringLiteral("create table"), Qt::CaseInsensitive))
        for (const QString &line : script.split(QLatin1Char('\n')))
            if (line.trimmed().startsWith(QStringLiteral("create table "), Qt::CaseInsensitive)) {
                first = line.trimmed();
                break;
            }
    if (first.size() <= kLead)
        return QString();
    const qsizetype paren = first.indexOf(QLatin1Char('('));
    if (paren <= kLead)
        return QStringLiteral("error");
    return first.mid(kLead, paren - kLead).trimmed();
}

void TDBRestoreRun::Fail(TRestoreOrderRow &row, const QString &text)
{
    row.status = 'F';
    row.error = text;
    CountError(text);
}

bool TDBRestoreRun::Step(TDirectDB *target, const QString &sql, QString *error)
{
    // Once the unit's transaction is gone nothing more runs in it.
    if (m_unit && m_unitLost) {
        if (error)
            *error = QStringLiteral("The transaction was rolled back by the driver.");
        return false;
    }
    const bool ok = Exec(target, sql);
    if (!ok && error)
        *error = target->GetErrorListText(true).trimmed();
    // A driver may roll the whole transaction back at a failing statement
    // (psqlODBC does unless told otherwise); the unit's mark then is gone.
    if (!ok && m_unit && !Exec(target, QStringLiteral("SELECT n FROM tabrix_restore_unit"))) {
        m_unitLost = true;
        m_lostAt = m_current;
        m_lostError = error ? *error : QString();
    }
    return ok;
}

bool TDBRestoreRun::RunScript(TDirectDB *target, const QString &script, const QString &terminator, QStringList *failed,
                              QString *error)
{
    QStringList left;
    QStringList errors;
    for (const QString &statement : SplitStatements(script, terminator)) {
        QString text;
        if (!Step(target, statement, &text)) {
            left << statement;
            errors << text;
        }
    }
    if (failed)
        *failed = left;
    if (error)
        *error = errors.join(QLatin1Char('\n'));
    return left.isEmpty();
}

void TDBRestoreRun::RunAutoIncScript(TDirectDB *target, const TRestoreOptions &options, const QString &parameter,
                                     const TTableName &table)
{
    const QString script = options.plugin->GetParameter(parameter);
    if (script.trimmed().isEmpty())
        return;
    const QString sql = TLocalVariables::GetInstance()->ReplaceTableVars(target, options.plugin, script,
                                                                         QuotedTable(target, table));
    QString error;
    if (!RunScript(target, sql, options.terminator, nullptr, &error))
        CountError(QStringLiteral("Unable to run query: ") + sql + QStringLiteral("\r\n\r\n") + error);
}

QString TDBRestoreRun::TableScript(TDirectDB *target, const TRestoreOrderRow &row, const TRestoreOptions &options,
                                   TDataBag &bag)
{
    // An edited script wins; a table kept under its name in a database of
    // the same kind is made as it was (keys, defaults, sequences); otherwise
    // the bag's columns in the target's types.
    QString script = row.createScript;
    const TTableName targetTable = ParseTableNameText(row.targetName, target->hasSchemaTerm);
    const bool sameName = targetTable == SplitBagTableName(bag.GetTableName(), bag.GetCreateScript());
    if (script.isEmpty() && options.sameDbms && sameName && !HasUnknownColumnType(bag.GetCreateScript()))
        script = bag.GetCreateScript();
    if (script.trimmed().isEmpty()) {
        QString notice;
        script = bag.CreateTargetTable(target, row.targetName, &notice);
        if (!notice.isEmpty())
            TMessageManager::GetInstance()->AddMessage(row.targetName + QStringLiteral(": ") + notice,
                                                       QStringLiteral("WARNING"));
    }
    return script;
}

bool TDBRestoreRun::CheckMembers(TDirectDB *target, const TRestoreOptions &options, const QString &folder,
                                 std::vector<RowWork> &work)
{
    bool allRead = true;
    for (qsizetype i = 0; i < m_rows.size() && !m_stop; ++i) {
        TRestoreOrderRow &row = m_rows[i];
        if (!row.include)
            continue;
        RowWork &w = work[size_t(i)];
        const QString file = m_tar->ExtractFile(folder, row.member);
        if (file.isEmpty()) {
            Fail(row, QStringLiteral("Unable to restore ") + row.name + QStringLiteral(". ")
                          + m_tar->GetErrorText().trimmed());
            allRead = false;
            continue;
        }
        if (row.kind == 'T') {
            // Opening reads the whole bag: a member cut short or damaged is
            // refused here, before the target is touched.
            TDataBag bag;
            if (!bag.Open(file)) {
                Fail(row, QStringLiteral("Unable to restore ") + row.name + QStringLiteral(". ") + bag.GetLastError());
                QFile::remove(file);
                allRead = false;
                continue;
            }
            w.script = TableScript(target, row, options, bag);
            bag.Close();
            w.file = file;
        } else {
            QFile in(file);
            if (!in.open(QIODevice::ReadOnly)) {
                Fail(row, QStringLiteral("Unable to restore ") + row.name + QStringLiteral(". ") + in.errorString());
                QFile::remove(file);
                allRead = false;
                continue;
            }
            w.script = QString::fromUtf8(in.readAll());
            in.close();
            QFile::remove(file);
            w.statements = SplitStatements(w.script, options.terminator);
        }
        w.readable = true;
    }
    return allRead;
}

bool TDBRestoreRun::MakeTable(TDirectDB *target, TRestoreOrderRow &row, const TRestoreOptions &options, RowWork &work)
{
    const TTableName targetTable = ParseTableNameText(row.targetName, target->hasSchemaTerm);
    TDBTable table(target);
    table.Open(options.plugin, targetTable.owner, targetTable.name, false);
    // A table that is there already (not dropped) takes the rows as it is.
    if (table.IsFound())
        return true;
    // CREATE scripts are written with the program's terminator; one the user
    // typed for this run splits them too.
    QStringList statements;
    for (const QString &part : SplitStatements(work.script, GlobalQueryTerminator))
        statements << SplitStatements(part, options.terminator);
    const QString tableScript = statements.join(QStringLiteral("\n") + kStatementBreak + QStringLiteral("\n"));
    QStringList failed;
    QString error;
    RunScript(target, tableScript, kStatementBreak, &failed, &error);
    // A unit the driver rolled back holds the dropped table again: what
    // counts is that its script failed.
    if (!m_unitLost)
        table.Open(options.plugin, targetTable.owner, targetTable.name, false);
    if (m_unitLost || !table.IsFound()) {
        Fail(row, QStringLiteral("Unable to create target table. Trying to run: ") + work.script
                      + QStringLiteral("\r\n\r\n") + error);
        return false;
    }
    // The table is there, but part of its script (a key, an index) is not:
    // the rows are still loaded, and the table counts as failed.
    if (!failed.isEmpty())
        Fail(row, QStringLiteral("Unable to run part of the script of ") + row.targetName
                      + QStringLiteral(". Statement: ") + failed.join(QStringLiteral("\n"))
                      + QStringLiteral("\r\n\r\n") + error);
    return true;
}

bool TDBRestoreRun::RestoreTable(TDirectDB *target, TRestoreOrderRow &row, const TRestoreOptions &options,
                                 RowWork &work, const std::function<void(int, int)> &rowProgress)
{
    TDataBag bag;
    if (!bag.Open(work.file)) {
        Fail(row, QStringLiteral("Unable to restore ") + row.name + QStringLiteral(". ") + bag.GetLastError());
        return false;
    }
    // A dropped table that could not be made again has its error already.
    if (!work.made && (row.status == 'F' || !MakeTable(target, row, options, work)))
        return false;
    const TTableName targetTable = ParseTableNameText(row.targetName, target->hasSchemaTerm);
    bool autoInc = false;
    if (options.plugin) {
        TDBTable table(target);
        table.Open(options.plugin, targetTable.owner, targetTable.name, false);
        table.LoadDetails(options.plugin, false);
        autoInc = table.HasAutoIncrementColumn() == 1;
    }
    if (autoInc)
        RunAutoIncScript(target, options, QStringLiteral("PreScriptForAutoInc"), targetTable);
    const bool ok = bag.LoadIntoTable(rowProgress, target, row.targetName, false);
    if (autoInc)
        RunAutoIncScript(target, options, QStringLiteral("PostScriptForAutoInc"), targetTable);
    bag.Close();
    QFile::remove(work.file);
    if (!ok) {
        Fail(row, QStringLiteral("Unable to load rows into ") + row.targetName + QStringLiteral(". Error: ")
                      + bag.GetLastError());
        return false;
    }
    if (row.status == 'F')
        return false;
    row.status = 'S';
    return true;
}

bool TDBRestoreRun::DropExisting(TDirectDB *target, std::vector<RowWork> &work)
{
    // Views first (they read tables and call functions), then tables from the
    // last row up (children before their parents; a table takes its triggers
    // with it), then procedures (a trigger or a default may call them). A
    // pass is repeated while it drops anything more, so that what depends
    // on what is untangled. An object that is not there is no error; one
    // that is there and stays is.
    TDBProcCollection procs;
    bool procsRead = false;
    auto exists = [&](const TRestoreOrderRow &row) {
        if (row.kind == 'P') {
            if (!procsRead)
                target->getListOfProcs(&procs, QString());
            procsRead = true;
            QString name = row.name;
            if (name.endsWith(QStringLiteral(";1")) || name.endsWith(QStringLiteral(";0")))
                name.chop(2);
            const TTableName parts = ParseTableNameText(name, target->hasSchemaTerm);
            for (int i = 0; i < procs.Count(); ++i) {
                QString listed = procs.Get(i)->Name;
                if (listed.endsWith(QStringLiteral(";1")) || listed.endsWith(QStringLiteral(";0")))
                    listed.chop(2);
                if (listed.compare(parts.name, Qt::CaseInsensitive) == 0
                    && (parts.owner.isEmpty() || procs.Get(i)->Owner.compare(parts.owner, Qt::CaseInsensitive) == 0))
                    return true;
            }
            return false;
        }
        const TTableName table = ParseTableNameText(row.kind == 'T' ? row.targetName : row.name, target->hasSchemaTerm);
        TDBTable lookup(target);
        lookup.Open(nullptr, table.owner, table.name, false);
        return lookup.IsFound();
    };
    auto statementsOf = [&](const TRestoreOrderRow &row) {
        switch (row.kind) {
        case 'P': {
            const QString name = QuotedProcedure(target, row.name);
            // A PostgreSQL function is dropped as a function.
            return QStringList{QStringLiteral("DROP PROCEDURE ") + name, QStringLiteral("DROP FUNCTION ") + name};
        }
        case 'V':
            return QStringList{QStringLiteral("DROP VIEW ")
                               + QuotedTable(target, ParseTableNameText(row.name, target->hasSchemaTerm))};
        default:
            return QStringList{QStringLiteral("DROP TABLE ")
                               + QuotedTable(target, ParseTableNameText(row.targetName, target->hasSchemaTerm))};
        }
    };
    QList<qsizetype> drops;
    for (const char kind : {'V', 'T', 'P'}) {
        QList<qsizetype> ofKind;
        for (qsizetype i = m_rows.size() - 1; i >= 0; --i)
            if (m_rows[i].include && work[size_t(i)].readable && m_rows[i].kind == kind && exists(m_rows[i]))
                ofKind << i;
        // An object that stopped an earlier attempt comes later.
        std::stable_sort(ofKind.begin(), ofKind.end(),
                         [&](qsizetype a, qsizetype b) { return m_demoted.value(int(a)) < m_demoted.value(int(b)); });
        drops << ofKind;
    }
    QStringList errors;
    bool dropped = true;
    while (dropped && !drops.isEmpty()) {
        dropped = false;
        errors.clear();
        for (qsizetype i = 0; i < drops.size(); ++i) {
            bool done = false;
            m_current = int(drops[i]);
            for (const QString &sql : statementsOf(m_rows[drops[i]])) {
                QString error;
                if (Step(target, sql, &error)) {
                    done = true;
                    break;
                }
                errors << sql + QStringLiteral(": ") + error;
                if (m_unitLost)
                    return false;
            }
            if (done) {
                work[size_t(drops[i])].dropped = true;
                drops.removeAt(i--);
                dropped = true;
            }
        }
    }
    if (drops.isEmpty())
        return true;
    // A unit the driver rolled back starts again; its errors are not the run's.
    if (!m_unitLost)
        CountError(QStringLiteral("ERROR: ") + errors.join(QLatin1Char('\n')));
    return false;
}

namespace {
// DDL inside a transaction (dropped objects come back on a rollback) where
// the database says so and the connection commits by itself.
bool TakesDdlInTransactions(TDirectDB *db)
{
    SQLUSMALLINT capable = SQL_TC_NONE;
    if (!SQL_SUCCEEDED(SQLGetInfo(db->ConnectionHandle(), SQL_TXN_CAPABLE, &capable, sizeof(capable), nullptr))
        || capable != SQL_TC_ALL)
        return false;
    SQLULEN mode = SQL_AUTOCOMMIT_OFF;
    return SQL_SUCCEEDED(SQLGetConnectAttr(db->ConnectionHandle(), SQL_ATTR_AUTOCOMMIT, &mode, SQL_IS_UINTEGER, nullptr))
           && mode == SQL_AUTOCOMMIT_ON;
}

bool SetAutoCommit(TDirectDB *db, bool on)
{
    return SQL_SUCCEEDED(SQLSetConnectAttr(db->ConnectionHandle(), SQL_ATTR_AUTOCOMMIT,
                                           reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF),
                                           SQL_IS_UINTEGER));
}

} // namespace

void TDBRestoreRun::RunScripts(TDirectDB *target, const QString &kinds, std::vector<RowWork> &work,
                               const std::function<void(const QString &)> &tell,
                               const std::function<bool(int)> &mayStart)
{
    QList<int> pending;
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].include && work[size_t(i)].readable && !work[size_t(i)].made
            && kinds.contains(QLatin1Char(m_rows[i].kind)))
            pending << i;
    std::stable_sort(pending.begin(), pending.end(),
                     [&](int a, int b) { return m_demoted.value(a) < m_demoted.value(b); });
    bool progressMade = true;
    while (progressMade && !pending.isEmpty()) {
        progressMade = false;
        for (int p = 0; p < pending.size(); ++p) {
            const int i = pending[p];
            if (!mayStart(i))
                continue;
            RowWork &w = work[size_t(i)];
            w.tried = true;
            m_current = i;
            tell(m_rows[i].name);
            QStringList left;
            w.errors.clear();
            for (const QString &statement : w.statements) {
                QString error;
                if (Step(target, statement, &error)) {
                    progressMade = true;
                } else {
                    left << statement;
                    w.errors << error;
                    if (m_unitLost)
                        return;
                }
            }
            w.statements = left;
            if (left.isEmpty()) {
                m_rows[i].status = 'S';
                w.made = true;
                pending.removeAt(p--);
            }
        }
    }
}

bool TDBRestoreRun::DropAndRemake(TDirectDB *target, const TRestoreOptions &options, std::vector<RowWork> &work,
                                  const std::function<void(const QString &)> &tell, int *failures)
{
    // Where the connection commits by itself and the database takes DDL in
    // transactions, the drops and what they undo are one transaction.
    const bool transaction = TakesDdlInTransactions(target);
    int included = 0;
    for (const TRestoreOrderRow &row : m_rows)
        included += row.include ? 1 : 0;
    // A driver that rolls the whole unit back at a failing statement makes
    // the unit start again with that object tried later (a view read by
    // another, a function a trigger calls): at most this many times.
    const int attempts = transaction ? included * included + 2 : 1;
    m_demoted.clear();
    for (int attempt = 0; attempt < attempts; ++attempt) {
        for (qsizetype i = 0; i < m_rows.size(); ++i) {
            RowWork &w = work[size_t(i)];
            if (!w.readable)
                continue;
            if (w.made || w.dropped)
                m_rows[i].status = ' ';
            m_rows[i].error.clear();
            w.made = w.dropped = w.tried = false;
            if (m_rows[i].kind != 'T')
                w.statements = SplitStatements(w.script, options.terminator);
        }
        m_unit = transaction && SetAutoCommit(target, false)
                 && Exec(target, QStringLiteral("CREATE TEMPORARY TABLE tabrix_restore_unit (n INTEGER)"));
        m_unitLost = false;
        m_lostAt = -1;
        auto rollBack = [&] {
            if (transaction) {
                target->EndTransaction(false);
                SetAutoCommit(target, true);
            }
            m_unit = false;
        };
        const bool allDropped = DropExisting(target, work);
        // The dropped tables come back empty (parents first), then the
        // dropped views and procedures by their scripts in passes; what was
        // dropped must be there again before anything is committed.
        bool anyDropped = false;
        for (const RowWork &w : work)
            anyDropped = anyDropped || w.dropped;
        for (qsizetype i = 0; i < m_rows.size() && !m_unitLost; ++i) {
            RowWork &w = work[size_t(i)];
            if (m_rows[i].kind != 'T' || !w.dropped)
                continue;
            tell(m_rows[i].targetName);
            m_current = int(i);
            w.made = MakeTable(target, m_rows[i], options, w) && !m_unitLost;
        }
        if (anyDropped && !m_unitLost)
            RunScripts(target, QStringLiteral("VP"), work, tell, [&](int i) { return work[size_t(i)].dropped; });
        m_current = -1;
        if (m_unitLost) {
            const int at = m_lostAt;
            rollBack();
            // A table that cannot be made, or an object whose turn cannot
            // come later, ends the unit.
            if (at >= 0 && m_rows[at].kind != 'T' && attempt + 1 < attempts) {
                m_demoted[at] = m_demoted.value(at) + 1;
                continue;
            }
            const QString name = at >= 0 ? m_rows[at].name : QStringLiteral("?");
            if (at >= 0 && m_rows[at].status != 'F')
                Fail(m_rows[at], QStringLiteral("Unable to restore ") + name + QStringLiteral(". ") + m_lostError);
            else if (at < 0)
                CountError(QStringLiteral("ERROR: ") + m_lostError);
            ++*failures;
            const bool remaking = at >= 0 && work[size_t(at)].dropped;
            for (RowWork &w : work)
                w.made = w.dropped = false;
            CountError((remaking ? QStringLiteral("These objects could not be made again after their drop: ") + name
                                 : QStringLiteral("ERROR: Could not drop all existing objects from the database: ")
                                       + name + QStringLiteral(" stays"))
                       + QStringLiteral(". Nothing was dropped or restored: the target database is as it was."));
            return false;
        }
        if (!allDropped) {
            CountError(QStringLiteral("ERROR: Could not drop all existing objects from the database."));
            ++*failures;
            if (options.abortOnError && transaction) {
                rollBack();
                CountError(QStringLiteral("The restore was aborted. Nothing was dropped or restored: the target "
                                          "database is as it was."));
                return false;
            }
        }
        QStringList lost;
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            if (work[size_t(i)].dropped && !work[size_t(i)].made)
                lost << m_rows[i].name;
        if (!lost.isEmpty() && transaction) {
            for (qsizetype i = 0; i < m_rows.size(); ++i) {
                RowWork &w = work[size_t(i)];
                if (w.dropped && !w.made && m_rows[i].kind != 'T') {
                    QString text = QStringLiteral("Unable to restore ") + m_rows[i].name + QStringLiteral(".");
                    for (int st = 0; st < w.statements.size(); ++st)
                        text += QStringLiteral("\nStatement: ") + w.statements[st] + QStringLiteral("\nError: ")
                                + w.errors.value(st);
                    Fail(m_rows[i], text);
                }
            }
            *failures += int(lost.size());
            rollBack();
            for (std::size_t i = 0; i < work.size(); ++i) {
                if (work[i].made)
                    m_rows[qsizetype(i)].status = ' ';
                work[i].made = work[i].dropped = false;
            }
            CountError(QStringLiteral("These objects could not be made again after their drop: ")
                       + lost.join(QStringLiteral(", "))
                       + QStringLiteral(". Nothing was dropped or restored: the target database is as it was."));
            return false;
        }
        if (m_unit) {
            Exec(target, QStringLiteral("DROP TABLE tabrix_restore_unit"));
            m_unit = false;
            const bool committed = target->EndTransaction(true);
            SetAutoCommit(target, true);
            if (!committed) {
                CountError(QStringLiteral("The drops could not be committed: ")
                           + target->GetErrorListText(true).trimmed());
                ++*failures;
                return false;
            }
        }
        return true;
    }
    return false;
}

bool TDBRestoreRun::Run(TDirectDB *target, const TRestoreOptions &options,
                        const std::function<void(const QString &)> &progress,
                        const std::function<void(int, int)> &rowProgress)
{
    if (!m_tar) {
        m_error = QStringLiteral("The backup file is not open");
        return false;
    }
    if (!target || !target->connected) {
        CountError(QStringLiteral("Unable to connect to the target database."));
        return false;
    }
    // A private folder for the extracted members, beside the container, else
    // in the data folder; removed with everything in it at the end.
    auto workFolder = MakeWorkFolder();
    if (!workFolder) {
        CountError(m_error);
        return false;
    }
    const QString folder = workFolder->path();
    auto tell = [&](const QString &object) {
        if (progress)
            progress(object);
    };
    auto stopped = [&] {
        CountError(QStringLiteral("Processing stopped upon user's request."));
        return false;
    };
    // Tables not renamed by the user keep the owner only in a database of
    // the same kind that has owners.
    ProposeTargetNames(options.sameDbms && target->hasSchemaTerm);
    int failures = 0;
    std::vector<RowWork> work(size_t(m_rows.size()));
    // Nothing changes in the target before every member was read and every
    // name taken.
    for (TRestoreOrderRow &row : m_rows) {
        row.status = ' ';
        row.error.clear();
        if (row.include && (HasControlCharacter(row.name) || HasControlCharacter(row.targetName))) {
            Fail(row, QStringLiteral("The name of backed-up object ") + QString(row.name).replace(QLatin1Char('\n'), QStringLiteral("\\n"))
                          .replace(QLatin1Char('\r'), QStringLiteral("\\r"))
                          + QStringLiteral(" holds a control character or a line break; it was not restored."));
            row.include = false;
            ++failures;
        }
    }
    if (!CheckMembers(target, options, folder, work))
        ++failures;
    if (m_stop)
        return stopped();
    if (failures > 0 && options.dropExisting) {
        CountError(QStringLiteral("Nothing was dropped or restored: the objects above cannot be restored. Leave them "
                                  "out, or restore without dropping existing tables."));
        return false;
    }
    // With "abort on error", no object is started once an error was counted
    // (a script that fails in its first pass counts only when its retries
    // are over).
    auto aborting = [&] { return options.abortOnError && failures > 0; };
    if (aborting())
        return false;
    if (!options.preScript.trimmed().isEmpty()) {
        QString error;
        if (!RunScript(target, options.preScript, options.terminator, nullptr, &error)) {
            CountError(QStringLiteral("Pre-Transfer script failed. Error: ") + error
                       + QStringLiteral("\nThe restore stopped before anything was dropped or restored."));
            return false;
        }
    }
    if (options.dropExisting && !DropAndRemake(target, options, work, tell, &failures))
        return false;
    // From here on an object the run dropped is made and loaded again
    // whatever happens: a stop or an abort only keeps the others from
    // starting.
    // Owed: dropped by the run, or the triggers of a table it dropped.
    auto owed = [&](int i) {
        if (work[size_t(i)].dropped)
            return true;
        if (m_rows[i].kind == 'R')
            for (int t = 0; t < m_rows.size(); ++t)
                if (m_rows[t].kind == 'T' && work[size_t(t)].dropped && m_rows[t].name == m_rows[i].name)
                    return true;
        return false;
    };
    auto mayStart = [&](int i) { return owed(i) || (!m_stop && !aborting()); };
    for (int i = 0; i < m_rows.size(); ++i) {
        TRestoreOrderRow &row = m_rows[i];
        if (!row.include || row.kind != 'T' || !work[size_t(i)].readable || !mayStart(i))
            continue;
        tell(row.targetName);
        if (!RestoreTable(target, row, options, work[size_t(i)], rowProgress))
            ++failures;
    }
    // Scripts: each statement must run; those that failed are tried again
    // while a pass gets anything more to run. Triggers come last.
    for (const QString &kinds : {QStringLiteral("VP"), QStringLiteral("R")}) {
        RunScripts(target, kinds, work, tell, mayStart);
        for (int i = 0; i < m_rows.size(); ++i) {
            const RowWork &w = work[size_t(i)];
            if (!m_rows[i].include || !w.tried || w.made || !kinds.contains(QLatin1Char(m_rows[i].kind)))
                continue;
            QString text = QStringLiteral("Unable to restore ") + m_rows[i].name + QStringLiteral(".");
            for (int s = 0; s < w.statements.size(); ++s)
                text += QStringLiteral("\nStatement: ") + w.statements[s] + QStringLiteral("\nError: ") + w.errors.value(s);
            Fail(m_rows[i], text);
            ++failures;
        }
    }
    if (!m_stop && !aborting() && !options.postScript.trimmed().isEmpty()) {
        QString error;
        if (!RunScript(target, options.postScript, options.terminator, nullptr, &error)) {
            CountError(QStringLiteral("Post-Transfer script failed. Error: ") + error);
            ++failures;
        }
    }
    // What the run dropped and could not give back whole is named.
    QStringList lost;
    for (int i = 0; i < m_rows.size(); ++i)
        if (owed(i) && m_rows[i].status == 'F')
            lost << m_rows[i].name;
    if (!lost.isEmpty())
        CountError(QStringLiteral("Dropped from the target database and not restored whole: ")
                   + lost.join(QStringLiteral(", ")));
    if (m_stop)
        return stopped();
    return failures == 0;
}
