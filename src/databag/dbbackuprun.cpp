/*
 * Backs up database objects into one tar container: table data as bags, and views, triggers and
 * procedures as SQL text. Run lists the objects, writes the chosen ones as numbered files in a
 * temporary folder, collects their descriptions in m_members, and merges them into the container
 * at the end. The pick list narrows that choice by kind and name. Failures of single objects are
 * counted and skipped, while a stop request, a missing connection or a failed merge ends the run
 * with false. Stop reaches a running table copy through m_bag, which Run sets only while a bag is
 * being written.
 */
#include "databag/dbbackuprun.h"

#include "app/debuglog.h"
#include "app/msgmanager.h"
#include "app/startupsettings.h"
#include "catalog/dbplugin.h"
#include "catalog/dbtable.h"
#include "catalog/dbtablecollection.h"
#include "catalog/systemschema.h"
#include "databag/filetar.h"
#include "dbaccess/directdb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>

namespace {
const QString kCrLf = QStringLiteral("\r\n");

// Success needs the open, the full byte count and the flush, since a buffered write may fail only
// when flushed. The error text is set only on failure.
bool SaveText(const QString &path, const QString &text, QString *error)
{
    QFile out(path);
    const QByteArray bytes = text.toUtf8();
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() || !out.flush()) {
        *error = out.errorString();
        return false;
    }
    return true;
}
} // namespace

TDBObjectListParser::TDBObjectListParser(const QString &text)
{
    // "T:dbo.Orders,V:Sales" gives the pairs (T, dbo.Orders) and (V, Sales). Only the colon at
    // index 1 separates, so later colons stay in the name.
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype colon = part.indexOf(QLatin1Char(':'));
        if (colon != 1)
            continue; // a kind letter and ":" lead every entry
        Add(part.at(0), part.mid(2));
    }
}

// The match is exact and case-sensitive, so names must be spelled as Run builds them, owner
// included where there is one.
bool TDBObjectListParser::Contains(const QString &name, QChar kind) const
{
    for (const auto &pair : m_pairs)
        if (pair.first == kind && pair.second == name)
            return true;
    return false;
}

// The procedure plugin counts only together with a procedure connection; without one, both fall
// back to the main pair.
TDBBackupRun::TDBBackupRun(TDirectDB *db, TDBPlugin *plugin, TDirectDB *procDb, TDBPlugin *procPlugin)
    : m_db(db), m_plugin(plugin), m_procDb(procDb ? procDb : db), m_procPlugin(procDb ? procPlugin : plugin)
{
}

void TDBBackupRun::Stop()
{
    // The flag is set before m_bag is read, while Run sets m_bag before it reads the flag.
    // Whichever side comes first, the bag is told to stop.
    m_stop = true;
    if (TDataBag *bag = m_bag.load())
        bag->Stop();
}

void TDBBackupRun::CountedError(const QString &text)
{
    DebugLog(text);
    TMessageManager::GetInstance()->IncrementErrorCount();
    TMessageManager::GetInstance()->AddMessage(text, QStringLiteral("ERROR"));
}

// Shortens the list at an entry boundary, measured in UTF-8 bytes rather than characters. Were the
// limit 10, "aaaa, bbbb, cccc" would become "aaaa, bbbb" (10 bytes), as the third entry makes 16.
// If the first entry alone is too long, the result is empty.
QString TDBBackupRun::CutForeignKeyText(const QString &text)
{
    if (text.toUtf8().size() <= TFileTar::kMaxTextBytes)
        return text;
    QString kept;
    for (const QString &entry : text.split(QStringLiteral(", "))) {
        const QString next = kept.isEmpty() ? entry : kept + QStringLiteral(", ") + entry;
        if (next.toUtf8().size() > TFileTar::kMaxTextBytes)
            break;
        kept = next;
    }
    return kept;
}

// True means the container was written, not that every object is in it: failed objects show only
// in the error count and messages. The work folder goes when this returns, so the file paths left
// in m_members are then no longer valid.
bool TDBBackupRun::Run(const QString &containerPath, int flags, const TDBObjectListParser &picked,
                       const TBackupProgress &progress, const TDataBagProgress &rowProgress)
{
    m_members.clear();
    if (!m_db || !m_db->connected) {
        CountedError(QStringLiteral("Unable to connect to the database; no back up was written."));
        return false;
    }
    // Members are written into a folder of the run's own, beside the
    // container: no file of the user's is replaced or removed, whatever
    // the objects are called.
    QTemporaryDir work(QFileInfo(containerPath).absolutePath() + QStringLiteral("/.tabrix-backup-XXXXXX"));
    if (!work.isValid()) {
        CountedError(QStringLiteral("Unable to create a work folder beside ") + containerPath + QStringLiteral(": ")
                     + work.errorString());
        return false;
    }
    auto member = [&](char kind, const QString &name, const QString &extension) {
        TDBObjectNameHolder holder;
        holder.name = name;
        holder.kind = kind;
        // Setting bit 0x20 lowers the kind letter: 'T' (0x54) becomes 't' (0x74), so table
        // dbo.Orders is named temp_t_dbo.Orders.dbg.
        holder.memberName = QStringLiteral("temp_") + QChar::fromLatin1(char(kind | 0x20)) + QLatin1Char('_') + name
                            + extension;
        // The number is the current member count, so a holder must be appended before the next one
        // is made, or both share a path. A failed object's path is reused by the next.
        holder.filePath = work.filePath(QStringLiteral("m") + QString::number(m_members.size()));
        return holder;
    };
    auto report = [&](char kind, int current, int total, const QString &object) {
        if (progress)
            progress(kind, current, total, object);
    };

    TDBTableCollection tables;
    if (flags & (kTables | kViews))
        m_db->getListOfTables3(4, QString(), &tables, QString(), QString());
    TDBProcCollection procs;
    if ((flags & kProcedures) && m_plugin)
        m_db->getListOfProcs(&procs, QString());

    const bool sqlite = m_db->GetDBMSName().compare(QStringLiteral("SQLite"), Qt::CaseInsensitive) == 0;
    for (int i = 0; i < tables.Count(); ++i) {
        if (m_stop) {
            CountedError(QStringLiteral("Processing stopped upon user's request."));
            return false;
        }
        TDBTable *table = tables.Get(i);
        const QString name = table->GetQualifiedName();
        // Reported before the filters below, so skipped objects also advance the count.
        report('T', i + 1, tables.Count(), name);
        const bool isView = table->holder->Type == 1;
        // SQLite's own bookkeeping tables ("sqlite_" names are reserved to
        // it) are made by the target itself and cannot be created.
        if (sqlite && table->GetName().startsWith(QStringLiteral("sqlite_"), Qt::CaseInsensitive))
            continue;
        // A table is picked as "T", a view as "V": a view named like a picked
        // table is not taken along, nor the other way round.
        if (!picked.IsEmpty() && !picked.Contains(name, QLatin1Char(isView ? 'V' : 'T')))
            continue;
        if (!isView && (flags & kTables)) {
            TDBObjectNameHolder holder = member('T', name, QStringLiteral(".dbg"));
            TDataBag bag;
            m_bag = &bag;
            // Catches a stop that came before m_bag was set.
            if (m_stop)
                bag.Stop();
            if (!table->holder->fields)
                table->LoadDetails(m_plugin, false);
            const bool ok = bag.WriteFromTable(m_db, m_plugin, table, holder.filePath, -1, rowProgress);
            m_bag = nullptr;
            // Checked before the result, so that a copy cut short by the user ends the run instead
            // of counting as a failed table.
            if (m_stop) {
                CountedError(QStringLiteral("Processing stopped upon user's request."));
                return false;
            }
            if (!ok) {
                CountedError(QStringLiteral("Unable to back up ") + name + QStringLiteral(". Error: ")
                             + bag.GetLastError());
                // The table's triggers are skipped with it.
                continue;
            }
            if (!table->holder->fkFields)
                m_db->FillKeyInformation(table->holder, true, false);
            // The foreign keys travel as the member's description, so they must be loaded by now.
            holder.description = CutForeignKeyText(table->holder->ForeignKeys);
            m_members.append(holder);

            // Triggers are taken only along with a table that was written; kTriggers without
            // kTables yields none.
            if ((flags & kTriggers) && m_plugin) {
                table->LoadTriggers(m_plugin, false);
                QString text;
                QSet<QString> seen;
                if (table->holder->triggers)
                    for (const TTrigger *trigger : *table->holder->triggers) {
                        // Names differing only in case count as one trigger, and the first is
                        // kept.
                        const QString key = trigger->Name.toLower();
                        if (seen.contains(key))
                            continue;
                        seen.insert(key);
                        text += trigger->text + kCrLf + GlobalQueryTerminator + kCrLf;
                    }
                // A table without trigger text gets no trigger member.
                if (!text.isEmpty()) {
                    TDBObjectNameHolder triggers = member('R', name, QStringLiteral(".sql"));
                    QString error;
                    if (SaveText(triggers.filePath, text, &error))
                        m_members.append(triggers);
                    else
                        CountedError(QStringLiteral("Unable to write the triggers of ") + name + QStringLiteral(": ")
                                     + error);
                }
            }
        } else if (isView && (flags & kViews) && m_plugin) {
            TDBObjectNameHolder holder = member('V', name, QStringLiteral(".sql"));
            const QString text = m_plugin->GetViewText(table->GetOwner(), table->GetName(), m_db);
            QString error;
            if (SaveText(holder.filePath, text, &error))
                m_members.append(holder);
            else
                CountedError(QStringLiteral("Unable to write the script of ") + name + QStringLiteral(": ") + error);
        }
    }

    for (int i = 0; i < procs.Count(); ++i) {
        if (m_stop) {
            CountedError(QStringLiteral("Processing stopped upon user's request."));
            return false;
        }
        TDBProcs *proc = procs.Get(i);
        const QString name = QualifyName(proc->Owner, proc->Name);
        report('P', i + 1, procs.Count(), name);
        // Procedures in system schemas are left out even when picked by name.
        if (IsSystemSchema(proc->Owner))
            continue;
        if (!picked.IsEmpty() && !picked.Contains(name, QLatin1Char('P')))
            continue;
        TDBObjectNameHolder holder = member('P', name, QStringLiteral(".sql"));
        QString error;
        if (SaveText(holder.filePath, GetProcedureText(*proc, m_procPlugin, m_procDb), &error))
            m_members.append(holder);
        else
            CountedError(QStringLiteral("Unable to write the script of ") + name + QStringLiteral(": ") + error);
    }

    report('C', 99, 100, QStringLiteral("Merging back up file"));
    // The container is first opened up to writing here, after the last stop check, so a stopped
    // run never reaches it. Members keep their order: a table, then its triggers, with procedures
    // last.
    TFileTar tar(containerPath);
    for (const TDBObjectNameHolder &holder : m_members)
        if (!tar.AddFile(holder.filePath, holder.kind, holder.description, holder.memberName))
            CountedError(tar.GetErrorText());
    // A member that could not be added is only counted above; the rest are still written.
    if (!tar.Write()) {
        CountedError(QStringLiteral("Unable to write the back up file. ") + tar.GetErrorText());
        return false;
    }
    return true;
}
