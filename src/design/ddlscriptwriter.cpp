#include "design/ddlscriptwriter.h"

#include "app/debuglog.h"
#include "app/settingsstore.h"
#include "app/startupsettings.h"
#include "catalog/dbplugin.h"
#include "catalog/dbtable.h"
#include "catalog/dbtablecollection.h"
#include "catalog/scriptdate.h"
#include "dbaccess/catalogrecords.h"
#include "dbaccess/directdb.h"
#include "dbaccess/namequoting.h"

#include <QLocale>
#include <QSaveFile>
#include <QRegularExpression>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace {
const QString kCrLf = QStringLiteral("\r\n");

QString ProcedureCaption(const TDBProcs *proc)
{
    return proc->Owner.isEmpty() ? proc->Name : proc->Owner + QLatin1Char('.') + proc->Name;
}

// `ids` in an order where each comes after those it depends on (`uses`,
// by position in `ids`' numbering), otherwise keeping their order; a cycle
// is broken at its first member in `ids`.
QList<int> DependencyOrder(QList<int> ids, const QHash<int, QSet<int>> &uses)
{
    QList<int> ordered;
    QSet<int> waiting(ids.cbegin(), ids.cend());
    while (!ids.isEmpty()) {
        qsizetype ready = 0;
        for (qsizetype i = 0; i < ids.size(); ++i) {
            const QSet<int> used = uses.value(ids.at(i));
            const bool waits = std::any_of(used.cbegin(), used.cend(),
                                           [&](int other) { return other != ids.at(i) && waiting.contains(other); });
            if (!waits) {
                ready = i;
                break;
            }
        }
        waiting.remove(ids.at(ready));
        ordered.append(ids.takeAt(ready));
    }
    return ordered;
}

QString TableKey(const QString &owner, const QString &name)
{
    return (owner.isEmpty() ? name : owner + QLatin1Char('.') + name).toLower();
}

// The reason the connection gives for its last failure, or `fallback`.
QString Reason(TDirectDB *connection, const QString &fallback)
{
    const QString text = connection ? connection->GetErrorListText(true).trimmed() : QString();
    return text.isEmpty() ? fallback : text;
}
} // namespace

TDDLScriptWriter::TDDLScriptWriter(TDirectDB *connection, TDBPlugin *plugin, TDBTableCollection *tables,
                                   TDBProcCollection *procedures)
    : m_connection(connection), m_plugin(plugin), m_tables(tables), m_procedures(procedures)
{
}

QList<TScriptItem> TDDLScriptWriter::ListObjects(bool tables, bool views, bool procedures) const
{
    QList<TScriptItem> items;
    if ((tables || views) && m_tables) {
        for (int i = 0; i < m_tables->Count(); ++i) {
            const TDBTable *table = m_tables->Get(i);
            const bool isView = table->GetHolder()->Type == 1;
            if ((isView ? views : tables) && !IsSystemObject(table->GetHolder()->Owner)
                && !(m_plugin && m_plugin->IsSystemTable(table->GetName())))
                items.append({table->GetQualifiedName(),
                              TScriptListObject(isView ? TScriptListObject::View : TScriptListObject::Table, i)});
        }
    }
    if (procedures && m_procedures) {
        for (int i = 0; i < m_procedures->Count(); ++i)
            if (!IsSystemObject(m_procedures->Get(i)->Owner))
                items.append({ProcedureCaption(m_procedures->Get(i)), TScriptListObject(TScriptListObject::Procedure, i)});
    }
    std::stable_sort(items.begin(), items.end(), [](const TScriptItem &a, const TScriptItem &b) {
        return a.caption.compare(b.caption, Qt::CaseInsensitive) < 0;
    });
    return items;
}

bool TDDLScriptWriter::IsSystemObject(const QString &owner) const
{
    return m_plugin && m_plugin->IsSystemSchema(owner);
}

TScriptCounts TDDLScriptWriter::Count(const QList<TScriptItem> &items)
{
    TScriptCounts counts;
    for (const TScriptItem &item : items) {
        ++counts.total;
        switch (item.object.kind) {
        case TScriptListObject::Table:
            ++counts.tables;
            break;
        case TScriptListObject::View:
            ++counts.views;
            break;
        case TScriptListObject::Procedure:
            ++counts.procedures;
            break;
        default:
            break;
        }
    }
    return counts;
}

QString TDDLScriptWriter::Header(const TScriptCounts &counts, const QDateTime &now)
{
    const QLocale locale;
    return QStringLiteral("-- This script was created using Tabrix") + kCrLf + QStringLiteral("-- Timestamp: ")
           + locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + locale.toString(now.time(), QLocale::LongFormat) + kCrLf + kCrLf
           + QStringLiteral("-- Total Objects:    ") + QString::number(counts.total) + kCrLf
           + QStringLiteral("-- Total Tables:     ") + QString::number(counts.tables) + kCrLf
           + QStringLiteral("-- Total Views:      ") + QString::number(counts.views) + kCrLf
           + QStringLiteral("-- Total Procedures: ") + QString::number(counts.procedures) + kCrLf + kCrLf;
}

bool TDDLScriptWriter::Block(const TScriptListObject &object, QString *block, QString *error, QString *triggers,
                             const QStringList &leaveOut)
{
    block->clear();
    if (triggers)
        triggers->clear();
    if (m_connection && m_connection->IsBusy()) {
        *error = TDirectDB::BusyText();
        return false;
    }
    const QString terminator = GlobalQueryTerminator;
    if (object.kind == TScriptListObject::Table || object.kind == TScriptListObject::View) {
        if (!m_tables || object.index < 0 || object.index >= m_tables->Count()) {
            *error = QStringLiteral("The object is no longer in the catalog.");
            return false;
        }
        TDBTable *table = m_tables->Get(object.index);
        const QString name = table->GetQualifiedName();
        if (object.kind == TScriptListObject::View) {
            if (!m_plugin)
                return true;
            int column = 1;
            QString postProcessor;
            const bool schemaTerm = m_connection && m_connection->hasSchemaTerm;
            const QString sql = m_plugin->GetViewQuery(schemaTerm ? table->GetOwner() : QString(), table->GetName(),
                                                       m_connection, &column, &postProcessor);
            QString text;
            if (!sql.trimmed().isEmpty()) {
                QStringList lines;
                if (!m_plugin->RunQueryForColumn(m_connection, sql, &lines, qMax(column, 1),
                                                 postProcessor == QLatin1String("3"))) {
                    *error = Reason(m_connection, QStringLiteral("The view's text could not be read."));
                    return false;
                }
                if (!lines.isEmpty())
                    text = TDBPlugin::PostProcess(lines.join(kCrLf) + kCrLf, postProcessor);
            } else {
                text = m_plugin->GetViewText(name, m_connection);
            }
            *block = ObjectCommentLead(m_connection) + QStringLiteral("View: ") + name + QStringLiteral(" - Script Date: ")
                     + ScriptDateTime() + kCrLf + text + kCrLf + terminator + kCrLf;
            return true;
        }
        if (!table->LoadDetails(m_plugin, false) || !table->GetHolder()->fields) {
            *error = Reason(m_connection, QStringLiteral("The table's columns could not be read."));
            return false;
        }
        QString text = table->GetCreateTableScript(m_connection, m_plugin, true, leaveOut);
        // A plug-in's CREATE TABLE text comes without the terminator.
        if (!terminator.isEmpty() && !text.trimmed().endsWith(terminator)) {
            while (!text.isEmpty() && text.back().isSpace())
                text.chop(1);
            text += kCrLf + terminator + kCrLf;
        }
        // The table script carries the index scripts already when the
        // setting asks for them there.
        if (scriptIndexes && ReadSetting(QStringLiteral("CreateIndexInDDL"), QStringLiteral("1")) != QLatin1String("1"))
            text += kCrLf + table->GetCreateIndexScript(m_connection, m_plugin, true);
        if (scriptTriggers && m_plugin) {
            if (!table->LoadTriggers(m_plugin, true)) {
                *error = Reason(m_connection, QStringLiteral("The table's triggers could not be read."));
                return false;
            }
            QSet<QString> seen;
            QString &triggerText = triggers ? *triggers : text;
            const QList<TTrigger *> list =
                table->GetHolder()->triggers ? *table->GetHolder()->triggers : QList<TTrigger *>();
            for (const TTrigger *trigger : list) {
                const QString key = trigger->Name.toLower();
                if (seen.contains(key))
                    continue;
                seen.insert(key);
                triggerText += kCrLf + ObjectCommentLead(m_connection) + QStringLiteral("Table Trigger: ") + name + QStringLiteral(" - Script Date: ")
                        + ScriptDateTime() + kCrLf + trigger->text + kCrLf + terminator + kCrLf;
            }
        }
        *block = text;
        return true;
    }
    if (object.kind == TScriptListObject::Procedure) {
        if (!m_procedures || object.index < 0 || object.index >= m_procedures->Count()) {
            *error = QStringLiteral("The object is no longer in the catalog.");
            return false;
        }
        if (!m_plugin)
            return true;
        const TDBProcs *proc = m_procedures->Get(object.index);
        *block = ObjectCommentLead(m_connection) + QStringLiteral("Procedure: ") + proc->Name + QStringLiteral(" - Script Date: ")
                 + ScriptDateTime() + kCrLf + GetProcedureText(*proc, m_plugin, m_connection, true) + kCrLf + terminator
                 + kCrLf;
        return true;
    }
    *error = QStringLiteral("Unknown kind of object.");
    return false;
}

TScriptOutcome TDDLScriptWriter::Write(const QString &path, const QList<TScriptItem> &items,
                                       const std::function<bool(int, int, const QString &)> &progress)
{
    TScriptOutcome outcome;
    const int total = int(items.size());
    QStringList blocks(total);
    QStringList triggers(total);
    const auto tableOf = [&](int i) { return m_tables->Get(items.at(i).object.index); };
    const auto isKind = [&](int i, char kind) {
        return items.at(i).object.kind == kind
               && (kind == TScriptListObject::Procedure
                       ? (m_procedures && items.at(i).object.index >= 0 && items.at(i).object.index < m_procedures->Count())
                       : (m_tables && items.at(i).object.index >= 0 && items.at(i).object.index < m_tables->Count()));
    };
    const auto keyOf = [&](int i) {
        return isKind(i, TScriptListObject::Procedure)
                   ? ProcedureCaption(m_procedures->Get(items.at(i).object.index))
                   : tableOf(i)->GetQualifiedName();
    };

    // The order in which the objects run: tables, views and procedures,
    // each after what it uses.
    QList<int> tables, views, procedures;
    for (int i = 0; i < total; ++i) {
        if (isKind(i, TScriptListObject::Table)) {
            tables.append(i);
            tableOf(i)->LoadDetails(m_plugin, false);
        } else if (isKind(i, TScriptListObject::View)) {
            views.append(i);
        } else {
            procedures.append(i);
        }
    }
    QHash<int, QSet<int>> uses;
    // A table after the tables its foreign keys reference.
    QHash<QString, int> tableByKey;
    for (int i : tables)
        tableByKey.insert(TableKey(tableOf(i)->GetOwner(), tableOf(i)->GetName()), i);
    for (int i : tables) {
        const TDBTableHolder *holder = tableOf(i)->GetHolder();
        if (!holder->fkFields)
            continue;
        for (const TFKField *fk : *holder->fkFields) {
            const int parent = tableByKey.value(TableKey(fk->tableOwner, fk->tableName), -1);
            if (parent >= 0 && parent != i)
                uses[i].insert(parent);
        }
    }
    // What the database records of each object's use of others.
    bool recorded = false;
    if (m_plugin && m_connection) {
        const QString sql = m_plugin->GetDependencyQuery(m_connection);
        QStringList rows;
        if (!sql.trimmed().isEmpty() && m_plugin->RunQueryForColumn(m_connection, sql, &rows, 1, false)) {
            recorded = true;
            QHash<QString, QList<int>> byName;
            for (int i = 0; i < total; ++i)
                if (isKind(i, TScriptListObject::Table) || isKind(i, TScriptListObject::View)
                    || isKind(i, TScriptListObject::Procedure))
                    byName[keyOf(i)].append(i);
            for (const QString &row : std::as_const(rows)) {
                const qsizetype tab = row.indexOf(QLatin1Char('\t'));
                if (tab < 0)
                    continue;
                for (int user : byName.value(row.left(tab)))
                    for (int used : byName.value(row.mid(tab + 1)))
                        if (user != used)
                            uses[user].insert(used);
            }
        }
    }
    // Views and procedures first: a view's text names the views it reads.
    int done = 0;
    bool stopped = false;
    for (int i = 0; i < total; ++i) {
        if (isKind(i, TScriptListObject::Table))
            continue;
        const TScriptItem &item = items.at(i);
        if (progress && !progress(done, total, item.caption)) {
            outcome.failedObject = item.caption;
            outcome.failureReason = QStringLiteral("Stopped by the user.");
            stopped = true;
            break;
        }
        QString error;
        if (!Block(item.object, &blocks[i], &error, &triggers[i])) {
            DebugLog(QStringLiteral("Error occurred while generating DDL. ") + item.caption + QStringLiteral(": ")
                     + error);
            outcome.failedObject = item.caption;
            outcome.failureReason = error;
            break;
        }
        ++done;
        if (progress)
            progress(done, total, item.caption);
    }
    // A body that names a view is checked against it when it is created;
    // without a record of uses, a view after the views its text names.
    const auto names = [&](int user, int other) {
        const QString text = blocks.at(user).mid(blocks.at(user).indexOf(kCrLf));
        const QRegularExpression name(QStringLiteral("(?<![\\w$])") + QRegularExpression::escape(tableOf(other)->GetName())
                                          + QStringLiteral("(?![\\w$])"),
                                      QRegularExpression::CaseInsensitiveOption);
        return name.match(text).hasMatch();
    };
    for (int view : views)
        for (int other : views)
            if (view != other && (recorded ? false : names(view, other)))
                uses[view].insert(other);
    QList<int> order;
    if (recorded) {
        // Functions whose bodies are checked at creation need their tables
        // and the views they name first, unless the table uses the function.
        for (int procedure : procedures) {
            for (int table : tables)
                if (!uses.value(table).contains(procedure))
                    uses[procedure].insert(table);
            for (int view : views)
                if (!uses.value(view).contains(procedure) && names(procedure, view))
                    uses[procedure].insert(view);
        }
        order = DependencyOrder(tables + views + procedures, uses);
    } else {
        order = DependencyOrder(tables, uses) + DependencyOrder(views, uses) + procedures;
    }

    // A foreign key whose parent comes later (a cycle) is added once every
    // table exists; SQLite checks them only when rows are written.
    const bool keysLater = !(m_connection && TOdbcLink::IsSqliteDriver(m_connection->driverName));
    QString laterKeys;
    QHash<int, QStringList> leaveOut;
    for (qsizetype at = 0; at < order.size() && keysLater; ++at) {
        const int i = order.at(at);
        for (int parent : uses.value(i)) {
            if (!isKind(i, TScriptListObject::Table) || !isKind(parent, TScriptListObject::Table)
                || order.indexOf(parent) < at)
                continue;
            const QString key = TableKey(tableOf(parent)->GetOwner(), tableOf(parent)->GetName());
            const bool isParent = std::any_of(tableOf(i)->GetHolder()->fkFields->cbegin(),
                                              tableOf(i)->GetHolder()->fkFields->cend(), [&](const TFKField *fk) {
                                                  return TableKey(fk->tableOwner, fk->tableName) == key;
                                              });
            if (isParent && !leaveOut[i].contains(key))
                leaveOut[i].append(key);
        }
    }
    // The tables are written even after a view or procedure failed: the
    // script keeps what could be read and the outcome names the failure.
    if (!stopped) {
        for (int i : tables) {
            const TScriptItem &item = items.at(i);
            if (progress && !progress(done, total, item.caption)) {
                if (outcome.failedObject.isEmpty()) {
                    outcome.failedObject = item.caption;
                    outcome.failureReason = QStringLiteral("Stopped by the user.");
                }
                break;
            }
            QString error;
            if (!Block(item.object, &blocks[i], &error, &triggers[i], leaveOut.value(i))) {
                DebugLog(QStringLiteral("Error occurred while generating DDL. ") + item.caption + QStringLiteral(": ")
                         + error);
                if (outcome.failedObject.isEmpty()) {
                    outcome.failedObject = item.caption;
                    outcome.failureReason = error;
                }
                break;
            }
            if (leaveOut.contains(i)) {
                laterKeys += kCrLf + ObjectCommentLead(m_connection) + QStringLiteral("Foreign Keys: ") + item.caption
                             + QStringLiteral(" - Script Date: ") + ScriptDateTime() + kCrLf
                             + tableOf(i)->GetAddForeignKeyScript(leaveOut.value(i));
            }
            ++done;
            if (progress)
                progress(done, total, item.caption);
        }
    }

    QString script = Header(Count(items), QDateTime::currentDateTime());
    // The schemas the objects go into, where the plug-in says how to make one.
    const QString createSchema = m_plugin ? m_plugin->GetParameter(QStringLiteral("CreateSchemaDDL")) : QString();
    if (!createSchema.trimmed().isEmpty() && m_connection && m_connection->hasSchemaTerm) {
        const QStringList defaults = m_plugin->GetParameter(QStringLiteral("DefaultSchemas")).split(QLatin1Char(','));
        QStringList owners;
        for (int i : std::as_const(order)) {
            const QString owner = isKind(i, TScriptListObject::Procedure) ? m_procedures->Get(items.at(i).object.index)->Owner
                                                                          : tableOf(i)->GetOwner();
            if (!owner.trimmed().isEmpty() && !owners.contains(owner)
                && !std::any_of(defaults.cbegin(), defaults.cend(),
                                [&](const QString &d) { return d.trimmed() == owner; }))
                owners.append(owner);
        }
        for (const QString &owner : std::as_const(owners))
            script += ObjectCommentLead(m_connection) + QStringLiteral("Schema: ") + owner + kCrLf
                      + QString(createSchema).replace(QStringLiteral("$$$"), QuotedNamePart(m_connection, owner, true))
                      + kCrLf + GlobalQueryTerminator + kCrLf;
    }
    for (int i : std::as_const(order))
        script += blocks.at(i);
    script += laterKeys;
    for (int i : std::as_const(tables))
        script += triggers.at(i);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        outcome.writeError = file.errorString();
        return outcome;
    }
    const QByteArray bytes = script.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        outcome.writeError = file.errorString();
        file.cancelWriting();
        return outcome;
    }
    if (!file.commit()) {
        outcome.writeError = file.errorString();
        return outcome;
    }
    outcome.written = true;
    return outcome;
}
