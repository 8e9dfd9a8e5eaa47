#pragma once
#include <QList>
#include <QString>
#include <QStringList>

class TDBPlugin;
class TDirectDB;
class TExtendedNode;
class TGridSink;

// Runs the queries of a plug-in's catalog extensions for a row of the node
// they hang under and hands back what each display shows. The markers of a
// query are filled from the row in one pass (a value that cannot be put in
// safely runs nothing); a busy connection runs nothing either.
class TExtensionRunner
{
public:
    TExtensionRunner(TDirectDB *db, TDBPlugin *plugin);

    static QString MissingExtensionLog() { return QStringLiteral("ERROR: Inside TfrmWork::AddExtendedDetail, eNode is NULL"); }
    static QString SeveralColumnsWarning()
    {
        return QStringLiteral("WARNING: An extenstion query returned more than one column. If the result's target is "
                              "Tabrix_TreeView, the query should only return 1 column");
    }
    // The caption of an extra table type's node: the plug-in's friendly name,
    // else the type name with each word capitalised.
    static QString ExtendedTypeCaption(TDBPlugin *plugin, const QString &typeName);

    // The extension's query with the row's values in place of its markers;
    // false (logged) when it must not run.
    bool QueryFor(const TExtendedNode *extension, const QStringList &row, QString *sql);
    // List display: the labels of the result's columns and the first row's
    // values; false when the query did not run.
    bool ListView(const TExtendedNode *extension, const QStringList &row, QStringList *labels, QStringList *values);
    // Grid display: at most kGridRows rows into `grid`; a result that holds
    // more shows the box of GridCutText().
    bool GridView(const TExtendedNode *extension, const QStringList &row, TGridSink *grid);
    static constexpr qint64 kGridRows = 50000;
    static QString GridCutText();
    // Text display: the first column of every row run together (a stored
    // procedure extension gives the server's output instead). A result of
    // other than one column shows the warning box.
    bool TextView(const TExtendedNode *extension, const QStringList &row, QString *text);
    // Tree display: one entry per fetched row with every column's value
    // (the first is the new node's caption).
    bool TreeRows(const TExtendedNode *extension, const QStringList &row, QList<QStringList> *rows);

private:
    bool Run(const TExtendedNode *extension, const QStringList &row, QString *sql);

    TDirectDB *m_db;
    TDBPlugin *m_plugin;
};
