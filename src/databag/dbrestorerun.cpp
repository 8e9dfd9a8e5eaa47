#include "databag/dbrestorerun.h"

#include "app/datafolder.h"
#include "app/debuglog.h"
#include "app/msgmanager.h"
#include "catalog/dbtable.h"
#include "databag/databag.h"
#include "databag/filetar.h"
#include "dbaccess/directdb.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

namespace {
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

// Owner and name quoted apart.
QString QuotedName(TDirectDB *db, const QString &name)
{
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot <= 0)
        return db->QuoteIdentifier(name);
    return db->QuoteIdentifier(name.left(dot)) + QLatin1Char('.') + db->QuoteIdentifier(name.mid(dot + 1));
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
        if (!target->ExecDirect(statement)) {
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

bool TDBRestoreRun::RestoreTable(TDirectDB *target, TRestoreOrderRow &row, const TRestoreOptions &options,
                                 const QString &folder)
{
    (void)options;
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
    const QString script = row.createScript.isEmpty() ? bag.CreateTargetTable(target, row.targetName) : row.createScript;
    QStringList failed;
    QString error;
    if (!RunScript(target, script, QStringLiteral(";"), &failed, &error)) {
        // A table that is there already takes the rows.
        TDBTable existing(target);
        existing.OpenByQualifiedName(nullptr, row.targetName, false);
        if (!existing.IsFound()) {
            Fail(row, QStringLiteral("Unable to create table ") + row.targetName + QStringLiteral(". Error: ") + error);
            return false;
        }
    }
    const bool ok = bag.LoadIntoTable({}, target, row.targetName, false);
    bag.Close();
    QFile::remove(file);
    if (!ok) {
        Fail(row, QStringLiteral("Unable to load rows into ") + row.targetName + QStringLiteral(". Error: ")
                      + bag.GetLastError());
        return false;
    }
    row.status = 'S';
    return true;
}

bool TDBRestoreRun::Run(TDirectDB *target, const TRestoreOptions &options,
                        const std::function<void(const QString &)> &progress)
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
    auto work = std::make_unique<QTemporaryDir>(QFileInfo(m_path).absolutePath() + QStringLiteral("/.tabrix-restore-XXXXXX"));
    if (!work->isValid())
        work = std::make_unique<QTemporaryDir>(GetDataFolder() + QStringLiteral(".tabrix-restore-XXXXXX"));
    if (!work->isValid()) {
        CountError(QStringLiteral("Unable to create a work folder: ") + work->errorString());
        return false;
    }
    const QString folder = work->path();
    auto tell = [&](const QString &object) {
        if (progress)
            progress(object);
    };
    int failures = 0;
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
    if (options.dropExisting) {
        // Children and views go first; repeat while something was dropped, so
        // that what depends on what is untangled. Objects that are not there
        // are no error.
        QList<TRestoreOrderRow *> drops;
        for (int i = int(m_rows.size()) - 1; i >= 0; --i)
            if (m_rows[i].include && (m_rows[i].kind == 'T' || m_rows[i].kind == 'V'))
                drops << &m_rows[i];
        bool dropped = true;
        while (dropped && !drops.isEmpty()) {
            dropped = false;
            for (int i = 0; i < drops.size(); ++i) {
                const TRestoreOrderRow *row = drops[i];
                const QString sql = (row->kind == 'T' ? QStringLiteral("DROP TABLE ") : QStringLiteral("DROP VIEW "))
                                    + QuotedName(target, row->kind == 'T' ? row->targetName : row->name);
                if (target->ExecDirect(sql)) {
                    drops.removeAt(i--);
                    dropped = true;
                }
            }
        }
    }
    for (TRestoreOrderRow &row : m_rows) {
        if (!row.include || row.kind != 'T')
            continue;
        if (m_stop)
            break;
        tell(row.targetName);
        if (!RestoreTable(target, row, options, folder))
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
            if (!row.include || row.kind == 'T' || (row.kind == 'R') != triggerPass || m_stop)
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
                    if (target->ExecDirect(statement)) {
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
    return failures == 0 && !m_stop;
}
