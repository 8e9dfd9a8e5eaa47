#pragma once
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

class TDBPlugin;
class TDBTable;
class TDirectDB;
class TGridSink;

// The browse filter's side of a browse: the WHERE text it holds for a table.
class TBrowseFilterSource
{
public:
    virtual ~TBrowseFilterSource() = default;
    virtual QString GetWhereClause(const QString &tableName) = 0;
};

struct TBrowseSettings {
    int browseCount = 100;          // the most rows fetched; the plug-in's "$$$"
    bool fetchBlobsWhileBrowsing = false;
    // The program's current settings.
    static TBrowseSettings Current();
};

struct TBrowseOutcome {
    bool ran = false;       // the query ran (the grid holds its rows)
    bool filtered = false;  // a filter was added to the query
    QString query;          // the query as run; empty when refused
    QString leftOut;        // long columns left out by the browse that chose the column list
    qint64 rows = -1;
    // The image of the table's "Browse Data" node after this browse.
    int NodeImage() const { return filtered ? 13 : 49; }
};

// Browsing a table's first rows into a grid: the select list (kept in the
// table once chosen), the filter, the plug-in's row-limit clause, and the
// error display when the query fails. Names in the query are always quoted
// through the connection, owner and name apart.
class TTableBrowser
{
public:
    TTableBrowser(TDirectDB *db, TDBPlugin *plugin);

    static QString NoTableMessage() { return QStringLiteral("No table is selected"); }
    // The hint shown when long columns were left out.
    static QString HintText(const QString &leftOut);

    // The browse query of `table`; false with `error` set when it cannot be
    // written (a name the driver cannot quote, a busy connection).
    bool BuildQuery(TDBTable *table, TBrowseFilterSource *filter, const TBrowseSettings &settings, QString *query,
                    bool *filtered, QString *leftOut, QString *error);
    // Builds and runs the browse into `grid`. Without a table the plain box
    // "No table is selected"; a refusal shows an error box. A failing query
    // leaves the three-cell error display in the grid.
    TBrowseOutcome Browse(TDBTable *table, TBrowseFilterSource *filter, const TBrowseSettings &settings,
                          TGridSink *grid);

    // The header close mark of a catalog grid cell: true for a release
    // strictly inside it.
    static bool InCloseMark(const QRect &cell, const QPoint &point);
    // The table's new select list without the clicked grid column: the other
    // header captions (columns 1 to the last, empty ones skipped), each quoted.
    // False with `error` set when a caption cannot be quoted.
    bool CloseColumn(TDBTable *table, const QStringList &captions, int clickedColumn, QString *error);

private:
    bool SelectList(TDBTable *table, const TBrowseSettings &settings, QString *list, QString *leftOut, QString *error);

    TDirectDB *m_db;
    TDBPlugin *m_plugin;
};
