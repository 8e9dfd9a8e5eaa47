/*
 * Turns catalog tables, views and procedures into one DDL script and saves it. ListObjects makes
 * items that carry a caption and an index into the table or procedure collection, Block turns one
 * item into text, and Write runs Block over the items, orders the texts by dependency, puts Header
 * in front and replaces the target file. The indexes stay meaningful just as long as the
 * collections keep their order, so the list and the script must be made from the same loaded
 * catalog. Write's sorting reads table details and view texts that Block has fetched, so it has to
 * come after the blocks.
 */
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

#include <QLocale>
#include <QSaveFile>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {
const QString kCrLf = QStringLiteral("\r\n");

// Without the owner test a procedure of a blank owner would be listed with a leading dot, ".calc"
// instead of "calc".
QString ProcedureCaption(const TDBProcs *proc)
{
    return proc->Owner.isEmpty() ? proc->Name : proc->Owner + QLatin1Char('.') + proc->Name;
}

// `ids` in an order where each comes after those it depends on, otherwise
// keeping their order; a cycle is broken at its first member in `ids`.
QList<int> DependencyOrder(QList<int> ids, const std::function<bool(int, int)> &dependsOn)
{
    QList<int> ordered;
    while (!ids.isEmpty()) {
        // Stays 0 when every remaining id waits for another, which is how a cycle is broken; one
        // id leaves the list per round, so the loop ends. Example: for ids 0, 1, 2 where 0 depends
        // on 2, the rounds take 1, then 2, then 0.
        qsizetype ready = 0;
        for (qsizetype i = 0; i < ids.size(); ++i) {
            // An id is not compared with itself, so a table whose foreign key references its own
            // rows does not block itself. Ids already moved to `ordered` are gone from `ids` and
            // hold nothing back.
            const bool waits = std::any_of(ids.cbegin(), ids.cend(), [&](int other) {
                return other != ids.at(i) && dependsOn(ids.at(i), other);
            });
            if (!waits) {
                ready = i;
                break;
            }
        }
        ordered.append(ids.takeAt(ready));
    }
    return ordered;
}

// Both sides of a foreign key comparison go through this, so letter case does not matter:
// "Sales"."Orders" and "sales"."orders" both give "sales.orders". The owner is part of the key, so
// a bare "orders" does not match "sales.orders".
QString TableKey(const QString &owner, const QString &name)
{
    return (owner.isEmpty() ? name : owner + QLatin1Char('.') + name).toLower();
}

// The reason the connection gives for its last failure, or `fallback`.
QString Reason(TDirectDB *connection, const QString &fallback)
{
    // A null connection and a text of blanks both lead to the fallback, so the user is not left
    // with an empty reason.
    const QString text = connection ? connection->GetErrorListText(true).trimmed() : QString();
    return text.isEmpty() ? fallback : text;
}
} // namespace

// The four pointers are stored and not owned; what they point to must outlive the writer.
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
            // Type 1 marks a view; every other type is listed and scripted as a table.
            const bool isView = table->GetHolder()->Type == 1;
            if ((isView ? views : tables) && !IsSystemObject(table->GetHolder()->Owner))
                items.append({table->GetQualifiedName(),
                              TScriptListObject(isView ? TScriptListObject::View : TScriptListObject::Table, i)});
        }
    }
    if (procedures && m_procedures) {
        for (int i = 0; i < m_procedures->Count(); ++i)
            if (!IsSystemObject(m_procedures->Get(i)->Owner))
                items.append({ProcedureCaption(m_procedures->Get(i)), TScriptListObject(TScriptListObject::Procedure, i)});
    }
    // A stable sort keeps captions that differ in case alone in the order they were added: the
    // table collection's entries first, then the procedures.
    std::stable_sort(items.begin(), items.end(), [](const TScriptItem &a, const TScriptItem &b) {
        return a.caption.compare(b.caption, Qt::CaseInsensitive) < 0;
    });
    return items;
}

bool TDDLScriptWriter::IsSystemObject(const QString &owner) const
{
    // Without a plug-in no owner counts as a system schema, so nothing is filtered out.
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
        // An item of another kind still counts in the total, which may then exceed the sum of the
        // three.
        default:
            break;
        }
    }
    return counts;
}

QString TDDLScriptWriter::Header(const TScriptCounts &counts, const QDateTime &now)
{
    // Date and time follow the default locale, so the same moment can give a different header text
    // on another machine.
    const QLocale locale;
    return QStringLiteral("-- This script was created using Tabrix") + kCrLf + QStringLiteral("-- Timestamp: ")
           + locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + locale.toString(now.time(), QLocale::LongFormat) + kCrLf + kCrLf
           + QStringLiteral("-- Total Objects:    ") + QString::number(counts.total) + kCrLf
           + QStringLiteral("-- Total Tables:     ") + QString::number(counts.tables) + kCrLf
           + QStringLiteral("-- Total Views:      ") + QString::number(counts.views) + kCrLf
           + QStringLiteral("-- Total Procedures: ") + QString::number(counts.procedures) + kCrLf + kCrLf;
}

bool TDDLScriptWriter::Block(const TScriptListObject &object, QString *block, QString *error, QString *triggers)
{
    // Both outputs are emptied first and filled after the last step that can fail, so a false
    // return leaves them empty.
    block->clear();
    if (triggers)
        triggers->clear();
    // The steps below may query the database over this same connection, so nothing is started
    // while it is busy.
    if (m_connection && m_connection->IsBusy()) {
        *error = TDirectDB::BusyText();
        return false;
    }
    const QString terminator = GlobalQueryTerminator;
    if (object.kind == TScriptListObject::Table || object.kind == TScriptListObject::View) {
        // The index dates from when the list was made. This catches a collection that has shrunk
        // since, but not one whose entries changed places.
        if (!m_tables || object.index < 0 || object.index >= m_tables->Count()) {
            *error = QStringLiteral("The object is no longer in the catalog.");
            return false;
        }
        TDBTable *table = m_tables->Get(object.index);
        const QString name = table->GetQualifiedName();
        if (object.kind == TScriptListObject::View) {
            if (!m_plugin)
                return true;
            // Starts at the first column in case the plug-in leaves it alone; the qMax below also
            // turns a zero or negative answer into 1.
            int column = 1;
            QString postProcessor;
            // The owner is handed over just where the connection knows schemas; otherwise the
            // plug-in gets an empty one.
            const bool schemaTerm = m_connection && m_connection->hasSchemaTerm;
            const QString sql = m_plugin->GetViewQuery(schemaTerm ? table->GetOwner() : QString(), table->GetName(),
                                                       m_connection, &column, &postProcessor);
            QString text;
            // A blank query means that the plug-in has none for views, and its GetViewText is
            // asked instead. A query that runs but returns no rows is no failure: the block then
            // holds the heading and the terminator around an empty text.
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
        // A load that reports success but leaves no column list is treated as a failure too, since
        // the script is built from the columns.
        if (!table->LoadDetails(m_plugin, false) || !table->GetHolder()->fields) {
            *error = Reason(m_connection, QStringLiteral("The table's columns could not be read."));
            return false;
        }
        QString text = table->GetCreateTableScript(m_connection, m_plugin, true);
        // A plug-in's CREATE TABLE text comes without the terminator.
        if (!terminator.isEmpty() && !text.trimmed().endsWith(terminator)) {
            // Trailing blank lines go first so that the terminator stands right below the
            // statement: "CREATE TABLE t (a INT)", two line ends and ";" become the statement, one
            // line end, ";" and a line end.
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
            // The list may hold several entries of one trigger name; the first is written and
            // later ones are dropped, without regard to case, as a second CREATE of the same name
            // would fail.
            QSet<QString> seen;
            // The one loop below serves both callers: with a separate string the triggers stay out
            // of the table's block, without one they follow the table's own text.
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
                 + ScriptDateTime() + kCrLf + GetProcedureText(*proc, m_plugin, m_connection) + kCrLf + terminator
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
    // `blocks` and `triggers` run parallel to `items`. Sorting moves indexes into them and not the
    // texts, so the lists below hold positions in `items`.
    QStringList blocks(total);
    QStringList triggers(total);
    QList<int> tables, views, procedures;
    for (int i = 0; i < total; ++i) {
        const TScriptItem &item = items.at(i);
        // A stop by the caller is not a failure: `failedObject` stays empty, and the objects
        // finished so far are still sorted and written.
        if (progress && !progress(i, total, item.caption))
            break;
        QString &block = blocks[i];
        QString error;
        if (!Block(item.object, &block, &error, &triggers[i])) {
            DebugLog(QStringLiteral("Error occurred while generating DDL. ") + item.caption + QStringLiteral(": ")
                     + error);
            // The failing object ends the loop, but the blocks before it still go to the file;
            // `complete()` is what tells such a script from a whole one.
            outcome.failedObject = item.caption;
            outcome.failureReason = error;
            break;
        }
        // Just objects whose block succeeded get here, so `tableOf` below can rely on a non-null
        // collection and a valid index.
        if (item.object.kind == TScriptListObject::Table)
            tables.append(i);
        else if (item.object.kind == TScriptListObject::View)
            views.append(i);
        else
            procedures.append(i);
        // The answer to this second call is ignored; a stop takes effect at the call before the
        // next object.
        if (progress)
            progress(i + 1, total, item.caption);
    }
    // A table after the tables its foreign keys reference.
    const auto tableOf = [&](int i) { return m_tables->Get(items.at(i).object.index); };
    tables = DependencyOrder(tables, [&](int child, int parent) {
        const TDBTableHolder *holder = tableOf(child)->GetHolder();
        // No foreign key list means no known parents, and the table keeps its place among the
        // others.
        if (!holder->fkFields)
            return false;
        const QString key = TableKey(tableOf(parent)->GetOwner(), tableOf(parent)->GetName());
        return std::any_of(holder->fkFields->cbegin(), holder->fkFields->cend(),
                           [&](const TFKField *fk) { return TableKey(fk->tableOwner, fk->tableName) == key; });
    });
    // A view after the views its text names.
    views = DependencyOrder(views, [&](int view, int other) {
        // The heading line is cut off because it names the view's owner: with "View:
        // sales.totals", a view called "sales" would otherwise seem to be used.
        const QString text = blocks.at(view).mid(blocks.at(view).indexOf(kCrLf));
        // The name must stand alone: "orders" is found in "public.orders" but not in "orders_old"
        // or "orders$1". A mention in a comment or as a column counts too, which affects the order
        // and not the text.
        const QRegularExpression name(QStringLiteral("(?<![\\w$])") + QRegularExpression::escape(tableOf(other)->GetName())
                                          + QStringLiteral("(?![\\w$])"),
                                      QRegularExpression::CaseInsensitiveOption);
        return name.match(text).hasMatch();
    });
    QString script = Header(Count(items), QDateTime::currentDateTime());
    for (const QList<int> &group : {tables, views, procedures})
        for (int i : group)
            script += blocks.at(i);
    // Triggers come last, in the order of their tables, because their bodies may use views and
    // procedures created further up.
    for (int i : tables)
        script += triggers.at(i);
    // QSaveFile writes to a temporary file and swaps it in on commit, so the early returns below
    // leave an existing script as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        outcome.writeError = file.errorString();
        return outcome;
    }
    const QByteArray bytes = script.toUtf8();
    // The flush brings out errors of buffered data, such as a full disk, while the writing can
    // still be cancelled.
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
