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

bool TDBRestoreRun::RunScript(TDirectDB *target, const QString &script, const QString &terminator, QStringList *failed,
                              QString *error)
{
    QStringList left;
    QStringList errors;
    for (const QString &statement : SplitStatements(script, terminator)) {
        if (!Exec(target, statement)) {
            left << statement;
            errors << target->GetErrorListText(true).trimmed();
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

bool TDBRestoreRun::RestoreTable(TDirectDB *target, TRestoreOrderRow &row, const TRestoreOptions &options,
                                 const QString &folder, const std::function<void(int, int)> &rowProgress)
{
    const QString file = m_tar->ExtractFile(folder, row.member);
    if (file.isEmpty()) {
        Fail(row, QStringLiteral("Unable to restore ") + row.name + QStringLiteral(". ") + m_tar->GetErrorText().trimmed());
        return false;
    }
    TDataBag bag;
    if (!bag.Open(file)) {
        Fail(row, QStringLiteral("Unable to restore ") + row.name + QStringLiteral(". ") + bag.GetLastError());
        QFile::remove(file);
        return false;
    }
    const TTableName targetTable = ParseTableNameText(row.targetName, target->hasSchemaTerm);
    // A table that is there already (not dropped) takes the rows as it is.
    TDBTable table(target);
    table.Open(options.plugin, targetTable.owner, targetTable.name, false);
    if (!table.IsFound()) {
        // An edited script wins; a table kept under its name in a database of
        // the same kind is made as it was (keys, defaults, sequences);
        // otherwise the bag's columns in the target's types.
        QString script = row.createScript;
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
        // CREATE scripts are written with the program's terminator; one the
        // user typed for this run splits them too.
        QStringList statements;
        for (const QString &part : SplitStatements(script, GlobalQueryTerminator))
            statements << SplitStatements(part, options.terminator);
        const QString tableScript = statements.join(QStringLiteral("\n") + kStatementBreak + QStringLiteral("\n"));
        QStringList failed;
        QString error;
        RunScript(target, tableScript, kStatementBreak, &failed, &error);
        table.Open(options.plugin, targetTable.owner, targetTable.name, false);
        if (!table.IsFound()) {
            Fail(row, QStringLiteral("Unable to create target table. Trying to run: ") + script
                          + QStringLiteral("\r\n\r\n") + error);
            bag.Close();
            QFile::remove(file);
            return false;
        }
        // The table is there, but part of its script (a key, an index) is
        // not: the rows are still loaded, and the table counts as failed.
        if (!failed.isEmpty())
            Fail(row, QStringLiteral("Unable to run part of the script of ") + row.targetName
                          + QStringLiteral(". Statement: ") + failed.join(QStringLiteral("\n"))
                          + QStringLiteral("\r\n\r\n") + error);
    }
    bool autoInc = false;
    if (options.plugin) {
        table.LoadDetails(options.plugin, false);
        autoInc = table.HasAutoIncrementColumn() == 1;
    }
    if (autoInc)
        RunAutoIncScript(target, options, QStringLiteral("PreScriptForAutoInc"), targetTable);
    const bool ok = bag.LoadIntoTable(rowProgress, target, row.targetName, false);
    if (autoInc)
        RunAutoIncScript(target, options, QStringLiteral("PostScriptForAutoInc"), targetTable);
    bag.Close();
    QFile::remove(file);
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

bool TDBRestoreRun::DropExisting(TDirectDB *target)
{
    // Procedures, then views, then tables, each walked from the last row up
    // (children before their parents); a pass is repeated while it drops
    // anything more, so that what depends on what is untangled. An object
    // that is not there is no error; one that is there and stays is.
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
    bool allDropped = true;
    for (const char kind : {'P', 'V', 'T'}) {
        QList<const TRestoreOrderRow *> drops;
        for (qsizetype i = m_rows.size() - 1; i >= 0; --i)
            if (m_rows[i].include && m_rows[i].kind == kind && exists(m_rows[i]))
                drops << &m_rows[i];
        QStringList errors;
        bool dropped = true;
        while (dropped && !drops.isEmpty()) {
            dropped = false;
            errors.clear();
            for (qsizetype i = 0; i < drops.size(); ++i) {
                bool done = false;
                for (const QString &sql : statementsOf(*drops[i])) {
                    if (Exec(target, sql)) {
                        done = true;
                        break;
                    }
                    errors << sql + QStringLiteral(": ") + target->GetErrorListText(true).trimmed();
                }
                if (done) {
                    drops.removeAt(i--);
                    dropped = true;
                }
            }
        }
        if (!drops.isEmpty()) {
            allDropped = false;
            CountError(QStringLiteral("ERROR: ") + errors.join(QLatin1Char('\n')));
        }
    }
    return allDropped;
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
    auto work = MakeWorkFolder();
    if (!work) {
        CountError(m_error);
        return false;
    }
    const QString folder = work->path();
    auto tell = [&](const QString &object) {
        if (progress)
            progress(object);
    };
    // Tables not renamed by the user keep the owner only in a database of
    // the same kind that has owners.
    ProposeTargetNames(options.sameDbms && target->hasSchemaTerm);
    int failures = 0;
    // With "abort on error", no object is started once an error was counted
    // (a script that fails in its first pass counts only when its retries
    // are over).
    auto aborting = [&] { return options.abortOnError && failures > 0; };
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
    if (!options.preScript.trimmed().isEmpty()) {
        QString error;
        if (!RunScript(target, options.preScript, options.terminator, nullptr, &error)) {
            CountError(QStringLiteral("Pre-Transfer script failed. Error: ") + error);
            ++failures;
        }
    }
    if (options.dropExisting && !DropExisting(target)) {
        CountError(QStringLiteral("ERROR: Could not drop all existing objects from the database."));
        ++failures;
    }
    for (TRestoreOrderRow &row : m_rows) {
        if (!row.include || row.kind != 'T')
            continue;
        if (m_stop || aborting())
            break;
        tell(row.targetName);
        if (!RestoreTable(target, row, options, folder, rowProgress))
            ++failures;
    }
    // Scripts: each statement must run; those that failed are tried again
    // while a pass gets anything more to run. Triggers come last.
    for (const bool triggerPass : {false, true}) {
        struct Pending
        {
            TRestoreOrderRow *row;
            QStringList statements;
            QStringList errors;
        };
        QList<Pending> pending;
        for (TRestoreOrderRow &row : m_rows) {
            if (!row.include || row.kind == 'T' || (row.kind == 'R') != triggerPass || m_stop || aborting())
                continue;
            const QString file = m_tar->ExtractFile(folder, row.member);
            QFile in(file);
            if (file.isEmpty() || !in.open(QIODevice::ReadOnly)) {
                Fail(row, QStringLiteral("Unable to restore ") + row.name + QStringLiteral(". ")
                              + m_tar->GetErrorText().trimmed());
                ++failures;
                continue;
            }
            const QByteArray bytes = in.readAll();
            in.close();
            QFile::remove(file);
            pending.append({&row, SplitStatements(QString::fromUtf8(bytes), options.terminator), {}});
        }
        bool progressMade = true;
        while (progressMade && !pending.isEmpty() && !m_stop) {
            progressMade = false;
            for (int i = 0; i < pending.size(); ++i) {
                Pending &p = pending[i];
                tell(p.row->name);
                QStringList left;
                p.errors.clear();
                for (const QString &statement : p.statements) {
                    if (Exec(target, statement)) {
                        progressMade = true;
                    } else {
                        left << statement;
                        p.errors << target->GetErrorListText(true).trimmed();
                    }
                }
                p.statements = left;
                if (left.isEmpty()) {
                    p.row->status = 'S';
                    pending.removeAt(i--);
                }
            }
        }
        for (Pending &p : pending) {
            QString text = QStringLiteral("Unable to restore ") + p.row->name + QStringLiteral(".");
            for (int i = 0; i < p.statements.size(); ++i)
                text += QStringLiteral("\nStatement: ") + p.statements[i] + QStringLiteral("\nError: ") + p.errors.value(i);
            Fail(*p.row, text);
            ++failures;
        }
    }
    if (!m_stop && !options.postScript.trimmed().isEmpty()) {
        QString error;
        if (!RunScript(target, options.postScript, options.terminator, nullptr, &error)) {
            CountError(QStringLiteral("Post-Transfer script failed. Error: ") + error);
            ++failures;
        }
    }
    if (m_stop)
        CountError(QStringLiteral("Processing stopped upon user's request."));
    return failures == 0 && !m_stop;
}
