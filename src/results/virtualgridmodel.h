#pragma once
#include "results/resultgridobject.h"
#include "results/tabulardata.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringView>

#include <limits>
#include <memory>
#include <thread>
#include <vector>

class TRowSortJob;

// The data side of a result grid: the cells live in a TTabularData store on
// disk and a window of 100 rows is cached in memory for painting and
// scrolling. Columns can be hidden without touching the data, and the whole
// data can be handed to another model without copying a cell.
//
// Coordinates of the Get/Set operations are grid coordinates: row 0 is the
// header row, column 0 the row-number column (see resultcells.h). Columns are
// visible columns; store columns are those of the store (hidden ones
// included). For item views the model shows grid rows 1.. as rows 0..,
// visible columns 1.. as columns 0.., the column names of row 0 as the
// horizontal header and the row numbers of column 0 as the vertical header.
class TVirtualGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int CacheSize = 100;

    explicit TVirtualGridModel(QObject *parent = nullptr);
    ~TVirtualGridModel() override;

    // Store and grid column count (row-number column included); all columns
    // shown again.
    void SetColumnCount(int count);
    // Visible columns.
    int ColumnCount() const { return m_columnCount; }
    // Grid rows, header row included.
    int RowCount() const { return m_rowCount; }
    void SetRowCount(int count);

    // Throw std::out_of_range("Index out of bound") when the column is not
    // below the column count or the row is above the row count (a row equal
    // to the row count is accepted: the filler writes it before it grows the
    // count).
    QString GetCell(int column, int row);
    void SetCell(int column, int row, QStringView text);
    void SetCell(int column, int row, const QString &text) { SetCell(column, row, QStringView(text)); }

    void SetQueryText(const QString &text) { m_queryText = text; }
    QString GetQueryText() const { return m_queryText; }

    // Takes the source's store and write frontier; the source is left with a
    // new empty store and shows the empty text everywhere. No file is copied.
    void TakeDataFrom(TVirtualGridModel *source);
    // A new empty store; no rows and no columns.
    void ClearData();

    void HideColumn(int visibleColumn);
    void ShowAllColumns();
    // Hidden columns among store columns 0 .. upTo (all when upTo < 0).
    int CountHiddenColumns(int upTo) const;
    // "Y" (hidden) or "N" per store column plus one final "N".
    QString GetHiddenColumnFlags() const;
    int DataColumnOf(int visibleColumn) const;

    QString GetDataFileName() { return m_store->GetDataFileName(); }
    QString GetIndexFileName() { return m_store->GetIndexFileName(); }
    TTabularData *Store() const { return m_store.get(); }
    // The store, kept alive for a writer on another thread for as long as it
    // holds it, also when the grid goes or hands its data over meanwhile.
    std::shared_ptr<TTabularData> SharedStore() const { return m_store; }
    // Grid rows up to `lastRow` were written whole straight into the store
    // (by a fetch on another thread, see TTabularData::SetRow): they become
    // readable, and those on screen are repainted.
    void RowsStored(int lastRow);
    // True when the store refused a write (full, or a disk write failed).
    bool IsStoreFull() const { return m_store->IsFull(); }
    QString StoreFullReason() const { return m_store->FullReason(); }

    // The store's files were filled from a report: `columns` store columns
    // and `rows` grid rows, all of them readable from now on.
    void SetLoadedExtent(int columns, int rows);

    void LoadCache(int row);
    void ResetCache();
    bool IsRowInCache(int row) const;
    int CacheStart() const { return m_cacheStart; }
    int CachedRowCount() const { return int(m_cache.size()); }
    int LastWrittenRow() const { return m_lastWrittenRow; }
    int LastWrittenColumn() const { return m_lastWrittenColumn; }
    bool IsEmpty() const { return m_empty; }

    // While a fill runs, the item view learns the row count only when
    // SyncViewRows is called (at its repaints), not at every step.
    void SetViewRowsDeferred(bool deferred);
    void SyncViewRows();

    // Grid rows on screen (the header row counts as shown with them); a write
    // inside them repaints its cell. last < 0 while nothing is shown.
    void SetRowsOnScreen(int first, int last);

    // The header object of a visible column (store column behind it); null
    // when the column has none. Objects live as long as the model's columns:
    // SetColumnCount and ClearData free them, TakeDataFrom moves them.
    TResultGridObject *HeaderObject(int visibleColumn) const;
    void SetHeaderObject(int visibleColumn, std::unique_ptr<TResultGridObject> object);
    // Repaints the header cells (their marks follow the objects).
    void HeaderObjectsChanged();

    // Whether a cell held NULL (visible column, grid row).
    bool IsNull(int column, int row) const;
    // Whether a cell holds only the first part of a value the fill cut
    // (visible column, grid row).
    bool IsCut(int column, int row) const;
    // What a copy or export of the cells in visible columns left .. right and
    // grid rows top .. bottom is told about those of them that were cut
    // (CutValuesText, sizes in characters of cell text); empty when none was.
    QString CutCellsText(int left, int top, int right, int bottom);

    // The ODBC SQL type its header cell gives a visible column (1 and up);
    // 10000 when the column has no header cell yet.
    int ColumnSqlType(int visibleColumn) const;

    // A fill is writing rows (the view learns the rows at repaints only).
    bool IsFilling() const { return m_viewRowsDeferred; }
    // Reorders the data rows 1 .. the last row holding any text by one
    // visible column, numeric (exact) or as text, stable; whole store rows
    // move, hidden columns and row numbers included, and empty cells sort
    // last both ways (TRowSortJob). False, with nothing moved, while a fill
    // or a sort runs, for a column outside the grid or when the store cannot
    // be reordered.
    bool SortRows(int visibleColumn, bool numeric, bool ascending);

    // The same sort worked out on a thread of its own while the grid keeps
    // showing (and reading) the old order; the new order comes in at once on
    // this model's thread, then SortEnded tells how it ended. False, with
    // nothing started, where SortRows would refuse. Whoever starts a sort
    // keeps the grid's data unchanged until SortEnded: handing the data over,
    // clearing it or setting the column count stops the sort first.
    bool StartSort(int visibleColumn, bool numeric, bool ascending);
    bool IsSorting() const { return m_sortJob != nullptr; }
    // How far the running sort has come, 0 to 100; 0 when none runs.
    int SortPercent() const;
    // Stops the running sort and waits for its thread; the rows keep their
    // order and SortEnded(Stopped) follows. Nothing when no sort runs.
    void StopSort();
    enum class SortOutcome { Sorted, Stopped, Failed };
    Q_ENUM(SortOutcome)

    // QAbstractItemModel
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // A sort begun with StartSort ended: Sorted (the new order is shown),
    // Stopped (the old order stays) or Failed (the old order stays; see
    // StoreFullReason). Not emitted when the model is destroyed meanwhile.
    void SortEnded(TVirtualGridModel::SortOutcome outcome);

private:
    // The sort of SortRows and StartSort; null when it is refused.
    std::unique_ptr<TRowSortJob> MakeSortJob(int visibleColumn, bool numeric, bool ascending) const;
    // Puts the job's order into the store and shows it; false when the store
    // refused it (or is no longer the one the job read).
    bool ApplySort(TRowSortJob &job);
    // The sort thread of `generation` is through (`ready`: the order is there).
    void FinishSort(quint64 generation, bool ready);
    // Stops and waits for the sort thread, if any; no signal.
    void EndSortThread();
    int StoreColumnForRead(int visibleColumn) const;
    bool FlagSet(int storeColumn) const;
    QString CachedOrStored(int storeColumn, int row);
    void NewStore();

    std::vector<std::unique_ptr<TResultGridObject>> m_headerObjects; // per store column
    QString m_queryText;
    std::shared_ptr<TTabularData> m_store;
    std::vector<QList<QString>> m_cache;
    // SQL types of the columns as the header row gives them, by store column
    // (UnreadSqlType: not read yet); read once the header row is whole,
    // forgotten with the cache and when a header cell is written.
    static constexpr int UnreadSqlType = std::numeric_limits<int>::min();
    mutable std::vector<int> m_headerSqlTypes;
    int m_cacheStart = -1;
    int m_lastWrittenRow = -1;
    int m_lastWrittenColumn = -1;
    std::vector<unsigned char> m_hidden;
    int m_hiddenCount = 0;
    bool m_empty = true;
    int m_columnCount = 0;
    int m_rowCount = 0;
    int m_viewRowCount = 0; // grid rows the item view knows of
    bool m_viewRowsDeferred = false;
    int m_screenFirst = 0;
    int m_screenLast = -1;
    // The running sort (null when none) and its thread; the generation tells
    // a late report of a stopped sort from the current one.
    std::unique_ptr<TRowSortJob> m_sortJob;
    std::thread m_sortThread;
    quint64 m_sortGeneration = 0;
};
