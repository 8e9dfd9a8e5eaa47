#pragma once
#include <QList>
#include <QPoint>
#include <QString>
#include <QUrl>

#include <functional>

class QMimeData;
class TDirectDB;

// What a table dragged out of a query window's catalog tree carries: the
// window it came from, and the table's owner and name as the catalog holds
// them (never a qualified text that would have to be split again).
struct TTableDragData {
    QString sourceWindow;
    QString owner;
    QString name;
};

// The private MIME type of a table drag.
QString TableDragMimeType();
// New MIME data of a table drag (the caller hands it to the drag). Its plain
// text is the name as SQL writes it: owner and name quoted apart, as the
// `source` connection quotes them, where they need it.
QMimeData *EncodeTableDrag(const TTableDragData &data, const TDirectDB *source = nullptr);
// False when the data is no table drag or is damaged.
bool DecodeTableDrag(const QMimeData *mime, TTableDragData *data);

// What a table name dropped into SQL text between the characters `before`
// and `after` inserts (a null character for the start or end of the text):
// the name with a blank on each side where it would otherwise run into a word
// or a quoted name.
QString TableDropText(const QString &name, QChar before, QChar after);

// A press starts a drag only more than 1000 ms after the tree's selection
// changed; the drag itself starts once the mouse has moved 30 pixels.
bool MayStartTableDrag(qint64 msSinceSelectionChange);
bool TableDragDistanceReached(const QPoint &pressed, const QPoint &now);

// A table dropped on another window's tree: the export wizard's arguments.
struct TTableExportRequest {
    QString sourceQuery;
    TDirectDB *source = nullptr;
    TDirectDB *target = nullptr;
    QString targetTable;  // empty: the wizard creates a new table
    QString owner;        // the dragged table's owner and name as the catalog holds them
    QString name;
};
using TTableExportHook = std::function<void(const TTableExportRequest &)>;

// Builds the export of a dropped table (source query with the name quoted
// through the source connection; the target table when the target database
// has one of that owner and name). False, with an error box, when the target
// is not connected, a connection is busy or the name cannot be quoted.
bool PrepareTableExport(const TTableDragData &data, TDirectDB *source, TDirectDB *target, TTableExportRequest *request);

// Files dropped from the shell: DataBags, text files and Excel files go to
// their hooks in order; a file that does not exist (or is no local file) is
// skipped; any other file shows an error box and the next file follows.
struct TFileDropHooks {
    std::function<void(const QString &)> dataBag;
    std::function<void(const QString &)> textImport;
    std::function<void(const QString &)> excelImport;
};
enum class TDroppedFileKind { DataBag, Text, Excel, Other };
TDroppedFileKind ClassifyDroppedFile(const QString &path);
void ImportDroppedFiles(const QList<QUrl> &urls, const TFileDropHooks &hooks);
