#pragma once
#include <QList>
#include <QString>
#include <QStringList>

class TDBPlugin;

// The database plug-ins of the program folder: every file whose lower-cased
// name begins with "qsx" and ends with ".xml", taken in the order of their
// names, loaded and validated; those that pass are kept, in that order, and
// owned. Files with faults are reported in a box each and left out.
class TDBPluginCollection
{
public:
    // Loads the plug-ins of the program folder.
    TDBPluginCollection();
    // Loads the plug-ins of `folder` (with or without a trailing "/").
    explicit TDBPluginCollection(const QString &folder);
    ~TDBPluginCollection();
    TDBPluginCollection(const TDBPluginCollection &) = delete;
    TDBPluginCollection &operator=(const TDBPluginCollection &) = delete;

    void LoadPlugins(const QString &folder);
    // Appends the alias of every plug-in but "Generic ODBC"; returns the
    // number of plug-ins, or -1 (appending nothing) without a list.
    int GetAliases(QStringList *list) const;
    TDBPlugin *FindByAlias(const QString &alias) const;
    // The first plug-in with a dbName part ("|"-separated, not trimmed, empty
    // parts never match) occurring in `dbmsName` (case-sensitive).
    TDBPlugin *FindByDBMSName(const QString &dbmsName) const;
    int Count() const { return int(m_plugins.size()); }
    TDBPlugin *Item(int index) const { return m_plugins.value(index); }

private:
    QList<TDBPlugin *> m_plugins;
};

// The process-wide collection; the first call loads the plug-ins of the
// program folder, later calls return the same collection.
TDBPluginCollection *GetPluginCollection();
