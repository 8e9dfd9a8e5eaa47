/*
 * Builds the list of the program's file types and asks the desktop which program opens each.
 * RefreshExtensionEntry fills in that state for one entry; RegisterExtensionEntry sets the
 * association and reports success only when reading it back gives the same path. The caption and
 * state texts come from the entry alone, without asking the desktop again.
 */
#include "app/fileextensions.h"
#include "app/shellutil.h"

QList<TExtensionData> ReadExtensionEntries(const QString &programPath)
{
    static const char *const table[][2] = {
        {".dbag", "Tabrix DataBag File"},       {".sql", "SQL Script File"},
        {".qet", "Tabrix Export Template File"}, {".ddt", "Date Diff Template File"},
        {".qdt", "Schema Diff Template File"},  {".qer", "E/R Diagram File"},
        {".het", "HTML Export Template File"},  {".obak", "Offline Backup File"},
        {".qxf", "Tabrix Scheduled Task File"}, {".qte", "Text Import Template File"},
    };
    QList<TExtensionData> out;
    for (const auto &row : table) {
        TExtensionData entry;
        entry.extension = QString::fromLatin1(row[0]);
        entry.description = QString::fromLatin1(row[1]);
        RefreshExtensionEntry(entry, programPath);
        out.append(entry);
    }
    return out;
}

void RefreshExtensionEntry(TExtensionData &entry, const QString &programPath)
{
    entry.associatedProgram = GetAssociatedProgram(entry.extension);
    // An empty path never counts as registered; without this test it would equal the empty program
    // of an unassociated type.
    entry.registered = !programPath.isEmpty() && entry.associatedProgram == programPath;
}

bool RegisterExtensionEntry(TExtensionData &entry, const QString &programPath)
{
    AssociateExtension(entry.extension, programPath);
    const QString readBack = GetAssociatedProgram(entry.extension);
    // On failure the entry keeps its earlier program and flag; RefreshExtensionEntry brings it up
    // to date.
    if (programPath.isEmpty() || readBack != programPath)
        return false;
    entry.associatedProgram = readBack;
    entry.registered = true;
    return true;
}

QString ExtensionEntryCaption(const TExtensionData &entry)
{
    return entry.description + QStringLiteral(" (") + entry.extension + QLatin1Char(')');
}

QString ExtensionEntryState(const TExtensionData &entry)
{
    return entry.registered ? QStringLiteral(" (Registered)") : QStringLiteral(" (Need to Register)");
}
