#pragma once
#include "results/ui/resulthost.h"
#include "results/ui/resultareahost.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class IGridCellSource;
class QPoint;
class QTimer;
class TDBTable;
class TGridCellAccess;
class TGridSink;
class TResultGridObject;
class TVirtualGridModel;

// The result area of a query window: the tools of its result grids (header
// sort, width fitting, Quick Math, copies, export, column save, search, zoom
// and drill-down into a new tab), the record form view, row editing from the
// grids and the form, and the printing of results. It owns the running grid
// sort's state and the hooks of row editing and file opening; the window's
// controls, connection, status bar and catalog reach it through its host.
class TResultArea : public QObject
{
    Q_OBJECT
public:
    explicit TResultArea(std::unique_ptr<IResultAreaHost> host);
    ~TResultArea() override;
    TResultArea(const TResultArea &) = delete;
    TResultArea &operator=(const TResultArea &) = delete;

    // The longest value a form field and a drill-down's grid hold.
    static constexpr int FormValueLimit = 32768;

    // ---- set-up (once, at the window's creation; resultarea.cpp) ----------
    // Adds the tools' entries to the result grid menu.
    void SetUpResultGridTools();
    // Adds "Print results" to the result grid pop-up.
    void AddPrintCommands();
    // Plugs the editing into the result grids' double click and the form's Save.
    void SetUpRowEditing();

    // ---- result grids -----------------------------------------------------
    // The painter, and once the run freed the connection, the handlers and
    // header objects of a new result grid (grid mode).
    void PrepareResultGrid(TVirtualStringGrid *grid);
    // Handlers and header objects of a new result grid.
    void PrepareGridTools(TVirtualStringGrid *grid);
    void CreateGridHeaderObjects(TVirtualStringGrid *grid, const QString &statement);
    bool IsSingleTableSelect(const QString &statement);
    // The catalog table a single-table statement reads; null when none.
    TDBTable *FindQueryTable(const QString &statement);
    bool IsNumericColumn(TVirtualStringGrid *grid, int column);
    // The grid of the active result tab (grid or form mode); null when none.
    TVirtualStringGrid *GetActiveVirtualGrid() const;
    // A double click on a cell (row 0: the header; column 0 and row 0: the corner).
    void ResultGridDblClick(TVirtualStringGrid *grid, int column, int row);
    // A mouse release on a cell (grid coordinates) at `pos` inside the cell's
    // view; `globalPos` places hints and menus.
    void ResultGridMouseUp(TVirtualStringGrid *grid, int column, int row, const QPoint &posInCell,
                           const QPoint &globalPos);
    void ResultGridHeaderMouseUp(TVirtualStringGrid *grid, int column, const QPoint &posInSection);

    // ---- sort (resultareasort.cpp) ----------------------------------------
    // The header double click's sort of a result grid runs on a thread of
    // its own (TVirtualGridModel::StartSort), one at a time per window. The
    // grid keeps showing the old order meanwhile and takes no edit, no other
    // sort and no run; the status bar shows how far it has come; Escape or
    // Stop ends it with the old order, and closing the grid or the window
    // stops it and waits for it. The header marks change when it is done.
    TVirtualStringGrid *SortingGrid() const;
    void StopGridSort();
    // True, after telling the user, when `grid` is being sorted.
    bool GridSortHolds(TVirtualStringGrid *grid);

    // ---- widths, Quick Math, copies, search, export, zoom (resultareatools.cpp)
    void FitColumnWidths(TVirtualStringGrid *grid);
    // A catalog grid's columns fitted the same way: its cells and the sink
    // that takes its widths (the same grid); nothing when either is null.
    void FitCatalogGridColumns(const TGridCellAccess *cells, TGridSink *widths);
    void ShowQuickMath(QTableView *grid, const QPoint &globalPos);
    void Copytoclipboard3Click();
    void Copyentirerow1Click();
    void Copyentirecolumn1Click();
    void Copyentiregrid1Click();
    void Copycommaseparatedvalues1Click();
    void CopyActiveResult();
    void CopyActiveResultAsCsv();
    bool CopySelectionToClipboard(QTableView *grid);
    bool CopySelectionAsCsv(QTableView *grid);
    bool SelectEntireRow();
    bool SelectEntireColumn();
    void Resizecolumnstofittext1Click();
    void SearchResultGrid();
    void OpeninMSExcel1Click();
    void SaveEntireColumn1Click();
    // Writes every non-empty cell of `column` to a file of its own; failures
    // are shown with the rows they hit. Returns the files written.
    int SaveColumnToFiles(TVirtualStringGrid *grid, int column, const QString &folder, const QString &extension,
                          const QString &prefix, bool useKeys);
    void Zoom2Click();
    // The zoom window on a value (the catalog tab's zoom uses it too).
    void ShowZoomWindow(const QString &value, int sqlType, bool cut = false);

    // ---- drill-down (resultareadrill.cpp) ---------------------------------
    // Drill-down from a result grid cell to `target` (-1 parent, n child n);
    // refused while the connection is busy.
    void DrillDown(TVirtualStringGrid *grid, int column, int row, int target);
    // Runs a drill-down statement with its one parameter into a new result
    // tab (into the drill-down window while the Catalog tab shows);
    // `shownQuery` (the value as a literal) goes to cell (0, 0) and the hint.
    bool ShowDrillDownResult(const QString &query, const QString &value, int sqlType, const QString &shownQuery);
    // The catalog table whose keys give a grid's drill-down targets, details
    // loaded: `known` when given, else the one table of a single-table
    // `statement`; null when drill-down does not apply.
    TDBTable *DrillDownTable(const QString &statement, TDBTable *known = nullptr);
    // Runs the drill-down of a value to `target` (-1 parent, n child n) and
    // shows its rows (ShowDrillDownResult); refused while the connection is
    // busy, nothing for NULL.
    bool DrillDownTo(const TResultGridObject *object, const QString &value, bool isNull, int target);
    // One target runs at once; several pop up the window's menu
    // `ppmDrillDown` (parent first, Tag -1, then the child tables, Tag n)
    // whose items run theirs.
    void OfferDrillDown(const TResultGridObject &object, const QPoint &globalPos,
                        const std::function<void(int target)> &run);

    // ---- the record form view (resultareaform.cpp) ------------------------
    void BuildRecordNavigator(QWidget *sheet, TNewlyAddedResultControls &controls);
    void CreateFormControls(TVirtualStringGrid *grid, const QList<TResultColumn> &columns, bool editable);
    void ShowFormRecord(TVirtualStringGrid *grid, int row);
    void ShowRecordPosition(TVirtualStringGrid *grid, int count, int record);
    // Tags 1 First, 2 Previous, 3 Next, 4 Last, 1000 Save, 10000 the record edit.
    void FormNavigatorClick(TVirtualStringGrid *grid, int tag);
    void ClearFormChangeMarks(QWidget *scrollBox);
    void SetFormViewReadOnly(QWidget *scrollBox, bool readOnly);

    // ---- row editing (resultarearowedit.cpp) ------------------------------
    // The update editor on a data row of a single-table result grid; hidden
    // columns take part. The grid row shows the values afterwards.
    void EditResultGridRow(TVirtualStringGrid *grid, int column, int row);
    // The form view's Save: sends only the fields (grid column -> text) whose
    // text differs from the grid row; true when the row was changed.
    bool SaveFormViewRecord(TVirtualStringGrid *grid, const QMap<int, QString> &values, int row);
    // Row editing plugs in here: the form's Save (the grid, the field edits by
    // grid column, the row shown; true when saved) and the double click on a
    // data row of an editable result (grid, column, row).
    std::function<bool(TVirtualStringGrid *, const QMap<int, QString> &, int)> SaveFormRecord;
    std::function<void(TVirtualStringGrid *, int, int)> UpdateResultRow;
    // Opens a file or folder with the desktop's default application and says
    // so when nothing opens it (OpenLocalFile; tests replace it).
    std::function<bool(const QString &path)> openFileHook;

    // ---- printing and export (resultareaprint.cpp) ------------------------
    // The grid print command on any grid (result grid, catalog grid).
    void PrintGrid(IGridCellSource &grid, const QString &sqlText, bool askPrinter);
    // Result grid pop-up "Print results".
    void mnuPrintGridClick() { PrintResultGrid(true); }
    void PrintResultGrid(bool showDialog);
    void ExportResultGrid();

private:
    // The connection, free for a drill-down statement; null (the user told
    // when a run holds it) otherwise.
    TDirectDB *DrillConnection() const;
    void StartGridSort(TVirtualStringGrid *grid, int column);
    // The sort ended (or its grid went): the header marks when `sorted`, the
    // window's controls, cursor and status bar as before the sort.
    void EndGridSortState(bool sorted);
    void ShowGridSortProgress();

    std::unique_ptr<IResultAreaHost> m_host;
    // The running grid sort.
    QPointer<TVirtualStringGrid> m_sortGrid;
    TResultGridObject *m_sortObject = nullptr; // the clicked column's, null when it has none
    int m_sortNewState = 0;                    // its sort state once sorted
    QTimer *m_sortProgressTimer = nullptr;
    QString m_sortPanelText; // status panel 4 before the sort
    // The controls the sort disables, with their states before it.
    QList<QPair<QPointer<QWidget>, bool>> m_sortDisabled;
    QList<QMetaObject::Connection> m_sortConnections;
};
