#pragma once
#include <QList>
#include <QString>

// The file types of the program and their registration with the desktop.

struct TExtensionData {
    QString extension;        // with its point: ".sql"
    QString description;
    QString associatedProgram; // the program that opens it now; empty for none
    bool registered = false;   // associatedProgram is exactly the running program
};

// The program's file types in their fixed order, each read from the desktop
// for `programPath` (the running program's full file name). Paths on Linux
// are case-sensitive: only the exact path counts as registered.
QList<TExtensionData> ReadExtensionEntries(const QString &programPath);
// Reads the association of `entry` again.
void RefreshExtensionEntry(TExtensionData &entry, const QString &programPath);
// Registers `entry` for `programPath` and reads it back; true when it now
// opens with the program.
bool RegisterExtensionEntry(TExtensionData &entry, const QString &programPath);

// The list text of an entry: description + " (" + extension + ")".
QString ExtensionEntryCaption(const TExtensionData &entry);
// " (Registered)" or " (Need to Register)".
QString ExtensionEntryState(const TExtensionData &entry);
