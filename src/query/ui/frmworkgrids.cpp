// The query window's result grid tools: header double-click sorting, width
// fitting, Quick Math, copying, the record form view, export, column save,
// grid search, zoom and drill-down.
#include "query/ui/frmwork.h"

#include "browser/ui/cataloggrid.h"

#include "app/datafolder.h"
#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/shellutil.h"
#include "app/startupsettings.h"
#include "app/tabrixconfig.h"
#include "app/ui/frmuserhints.h"
#include "browser/ui/cataloggrid.h"
#include "catalog/dbtable.h"
#include "dbaccess/directdb.h"
#include "dbaccess/namequoting.h"
#include "dbaccess/preparedquery.h"
#include "dbaccess/typeinfo.h"
#include "results/cutvalue.h"
#include "results/gridcopy.h"
#include "results/gridexport.h"
#include "results/gridtools.h"
#include "results/numbertext.h"
#include "results/resultcells.h"
#include "results/resultgridobject.h"
#include "results/singletable.h"
#include "results/ui/frmgridsaver.h"
#include "results/ui/frmgridsearch.h"
#include "results/ui/frmzoom.h"
#include "results/ui/gridcells.h"
#include "results/ui/resultdisplay.h"
#include "results/ui/virtualstringgrid.h"
#include "browser/ui/catalogtab.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

// The longest value, in characters, that a form field shows, and also the value limit handed to a
// drill-down fetch. A value of exactly 32768 characters stays whole and can be edited; one of
// 32769 is shortened and its field becomes read-only.
constexpr int FormValueLimit = 32768;

// Forwards the mouse and key events of the grids and form fields to the window.
class TGridToolsRelay : public QObject
{
public:
    // The relay is a child of the grid and goes with it, so the plain grid pointer cannot outlive
    // its target.
    TGridToolsRelay(TfrmWork *window, TVirtualStringGrid *grid)
        : QObject(grid)
        , m_window(window)
        , m_grid(grid)
    {
    }

protected:
    // One relay serves the grid, its viewport, the header's viewport and the corner button, and
    // tells them apart by the watched object. It turns view indexes into grid coordinates, where
    // row 0 is the header and column 0 the row numbers, and passes them to the window. Returning
    // true keeps an event from the widget.
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        const QEvent::Type type = e->type();
        if (type == QEvent::KeyPress && watched == m_grid) {
            // Escape on the grid stops the window's running sort.
            if (static_cast<QKeyEvent *>(e)->key() != Qt::Key_Escape || !m_window->SortingGrid())
                return false;
            // The sort belongs to the window, so Escape on one grid also stops a sort that runs on
            // another grid of the same window.
            m_window->StopGridSort();
            return true;
        }
        if (type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonRelease)
            return false;
        auto *mouse = static_cast<QMouseEvent *>(e);
        const QPoint pos = mouse->position().toPoint();
        QHeaderView *header = m_grid->horizontalHeader();
        if (watched == m_grid->viewport()) {
            const QModelIndex at = m_grid->indexAt(pos);
            if (!at.isValid())
                return false;
            if (type == QEvent::MouseButtonDblClick) {
                // View cell (0, 0) is grid cell (1, 1), hence the two additions. The event is
                // consumed, so the view does not act on the double click as well.
                m_window->ResultGridDblClick(m_grid, at.column() + 1, at.row() + 1);
                return true;
            }
            if (mouse->button() == Qt::LeftButton) {
                // ResultGridMouseUp compares the point with small areas in the cell's corner, so
                // it needs the offset from the cell and not from the viewport. The release itself
                // goes on to the view, which still has to finish its selection.
                const QRect cell = m_grid->visualRect(at);
                m_window->ResultGridMouseUp(m_grid, at.column() + 1, at.row() + 1, pos - cell.topLeft(),
                                            mouse->globalPosition().toPoint());
            }
            return false;
        }
        if (watched == header->viewport()) {
            const int section = header->logicalIndexAt(pos);
            if (section < 0)
                return false;
            if (type == QEvent::MouseButtonDblClick) {
                m_window->ResultGridDblClick(m_grid, section + 1, 0);
                return true;
            }
            // The offset is taken from the section's visible start, which allows for scrolling: a
            // section starting at 200 and a release at 290 give 90.
            if (mouse->button() == Qt::LeftButton)
                m_window->ResultGridHeaderMouseUp(m_grid, section + 1,
                                                  QPoint(pos.x() - header->sectionViewportPosition(section), pos.y()));
            return false;
        }
        if (type == QEvent::MouseButtonDblClick) { // the corner button
            // Coordinates 0, 0 are the request to fit the widths of the grid's columns.
            m_window->ResultGridDblClick(m_grid, 0, 0);
            return true;
        }
        return false;
    }

private:
    TfrmWork *m_window;
    TVirtualStringGrid *m_grid;
};

// Form field keys: typing marks the field, Escape restores the record,
// Alt+Left and Alt+Right move.
class TFormKeyRelay : public QObject
{
public:
    TFormKeyRelay(TfrmWork *window, TVirtualStringGrid *grid, QObject *parent)
        : QObject(parent)
        , m_window(window)
        , m_grid(grid)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    TfrmWork *m_window;
    // The relay belongs to the form's content and not to the grid, so it can be left without a
    // grid; the guarded pointer then reads as null and the filter does nothing.
    QPointer<TVirtualStringGrid> m_grid;
};

// Grid, navigator and form share one parent widget, the sheet. The helpers below start from the
// grid and find the other two there by object name, giving null when a part does not exist.
QWidget *sheetOf(TVirtualStringGrid *grid)
{
    return grid ? grid->parentWidget() : nullptr;
}

QWidget *navigatorOf(TVirtualStringGrid *grid)
{
    QWidget *sheet = sheetOf(grid);
    return sheet ? sheet->findChild<QWidget *>(QStringLiteral("pnlNavigator")) : nullptr;
}

QScrollArea *scrollBoxOf(TVirtualStringGrid *grid)
{
    QWidget *sheet = sheetOf(grid);
    return sheet ? sheet->findChild<QScrollArea *>(QStringLiteral("sbxForm")) : nullptr;
}

// Finds the first descendant, at whatever depth, whose Tag has this value. A widget without the
// property would read as 0, so the validity test keeps a search for tag 0 from matching it.
QWidget *tagged(QWidget *parent, int tag)
{
    if (!parent)
        return nullptr;
    for (QWidget *w : parent->findChildren<QWidget *>())
        if (w->property("Tag").isValid() && w->property("Tag").toInt() == tag)
            return w;
    return nullptr;
}

// Collects the input fields and nothing else: captions are labels with negative tags, and a widget
// without a tag reads as 0. The tag of a field is its grid column number.
QList<QWidget *> formFields(QWidget *scrollBox)
{
    QList<QWidget *> fields;
    if (!scrollBox)
        return fields;
    for (QWidget *w : scrollBox->findChildren<QWidget *>())
        if ((qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w)) && w->property("Tag").toInt() > 0)
            fields << w;
    return fields;
}

// A widget that is neither of the two field kinds counts as read-only, so the key handling leaves
// it alone.
bool fieldReadOnly(QWidget *field)
{
    if (auto *edit = qobject_cast<QLineEdit *>(field))
        return edit->isReadOnly();
    if (auto *memo = qobject_cast<QPlainTextEdit *>(field))
        return memo->isReadOnly();
    return true;
}

// The user typed into the field (or pasted, cut, undid) since the record was shown.
bool fieldChanged(QWidget *field)
{
    // Two marks are combined: the property set by the key relay, and Qt's own modified flag, which
    // also notices changes made without the keyboard. ClearFormChangeMarks resets both.
    if (field->property("changed").toBool())
        return true;
    if (auto *edit = qobject_cast<QLineEdit *>(field))
        return edit->isModified();
    if (auto *memo = qobject_cast<QPlainTextEdit *>(field))
        return memo->document()->isModified();
    return false;
}

QString fieldText(QWidget *field)
{
    if (auto *edit = qobject_cast<QLineEdit *>(field))
        return edit->text();
    if (auto *memo = qobject_cast<QPlainTextEdit *>(field))
        return memo->toPlainText();
    return QString();
}

void setFieldColour(QWidget *field, const QColor &colour)
{
    QPalette p = field->palette();
    p.setColor(QPalette::Base, colour);
    field->setPalette(p);
}

// Maps a column's display size to a width in pixels. The bounds are exclusive: size 9 gives 100,
// size 10 gives 150, 30 gives 200, 50 gives 300, and from 100 on the caller's maximum applies.
int editWidthForSize(int size, int maximum)
{
    if (size < 10)
        return 100;
    if (size < 30)
        return 150;
    if (size < 50)
        return 200;
    if (size < 100)
        return 300;
    return maximum;
}

// Handles moving, restoring and marking in that order. Moving and restoring consume the key;
// marking lets it through, since the field still has to take the character.
bool TFormKeyRelay::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() != QEvent::KeyPress || !m_grid)
        return false;
    auto *key = static_cast<QKeyEvent *>(e);
    auto *field = qobject_cast<QWidget *>(watched);
    // This comes before the read-only test, so records can be changed from a read-only field too.
    if (key->modifiers() & Qt::AltModifier) {
        if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) {
            QWidget *nav = navigatorOf(m_grid);
            QWidget *save = tagged(nav, 1000);
            // Shift together with Alt and an arrow saves before it moves. A hidden Save button
            // means no change was marked, so there is nothing to save.
            if ((key->modifiers() & Qt::ShiftModifier) && save && save->isVisible())
                m_window->FormNavigatorClick(m_grid, 1000);
            m_window->FormNavigatorClick(m_grid, key->key() == Qt::Key_Left ? 2 : 3);
            return true;
        }
        return false;
    }
    if (!field || fieldReadOnly(field))
        return false;
    if (key->key() == Qt::Key_Escape) {
        QWidget *nav = navigatorOf(m_grid);
        // The marks are cleared and the record is read again from the grid, which still holds the
        // old values. The row is the one ShowFormRecord noted on the navigator, or 1 when there is
        // no navigator.
        m_window->ClearFormChangeMarks(scrollBoxOf(m_grid));
        if (QWidget *save = tagged(nav, 1000))
            save->hide();
        m_window->ShowFormRecord(m_grid, nav ? nav->property("shownRow").toInt() : 1);
        return true;
    }
    // Arrow and function keys carry no text and leave the field unmarked. Backspace and Delete are
    // named because they change the field whether or not the event carries text.
    if (!key->text().isEmpty() || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) {
        setFieldColour(field, Qt::yellow);
        field->setProperty("changed", true);
        if (QWidget *save = tagged(navigatorOf(m_grid), 1000))
            save->show();
    }
    return false;
}

// A cell that cannot be read becomes an empty text, so one failing cell does not break off a copy
// or an export.
QString gridCell(QTableView *grid, int column, int row)
{
    try {
        return GetGridCellText(grid, column, row, true);
    } catch (const std::exception &) {
        return QString();
    }
}

// The selection rectangle in grid coordinates (view rows and columns + 1).
TGridSelection selectionOf(QTableView *grid)
{
    // Returned as constructed when there is no grid, no selection model, or neither a selection
    // nor a current cell; the callers test it with IsEmpty.
    TGridSelection sel;
    if (!grid || !grid->selectionModel())
        return sel;
    const QItemSelection ranges = grid->selectionModel()->selection();
    // Without a selection the current cell stands in for it, as a rectangle of one cell.
    if (ranges.isEmpty()) {
        const QModelIndex current = grid->currentIndex();
        if (!current.isValid())
            return sel;
        sel.left = sel.right = current.column() + 1;
        sel.top = sel.bottom = current.row() + 1;
        return sel;
    }
    // The extremes start out reversed so that the first range sets them. The result is the
    // rectangle around the ranges: view rows 0 to 1 and 4 to 5 in one column give grid rows 1 to
    // 6.
    sel.left = sel.top = INT_MAX;
    sel.right = sel.bottom = -1;
    for (const QItemSelectionRange &r : ranges) {
        sel.left = std::min(sel.left, r.left() + 1);
        sel.right = std::max(sel.right, r.right() + 1);
        sel.top = std::min(sel.top, r.top() + 1);
        sel.bottom = std::max(sel.bottom, r.bottom() + 1);
    }
    return sel;
}

// The view's column count is the last column in grid coordinates, because these start one higher:
// five view columns are grid columns 1 to 5.
int lastColumnOf(QTableView *grid)
{
    return grid && grid->model() ? grid->model()->columnCount() : 0;
}

// Says so when the selection holds values the fetch cut (they were copied
// only in part).
void tellCutCells(QTableView *grid, const TGridSelection &sel)
{
    // Just this model records which values were cut, so the notice is skipped for other tables.
    auto *model = grid ? qobject_cast<TVirtualGridModel *>(grid->model()) : nullptr;
    if (!model || sel.IsEmpty())
        return;
    const QString text = model->CutCellsText(sel.left, sel.top, sel.right, sel.bottom);
    if (!text.isEmpty())
        ShowInfo(QStringLiteral("Only the part that was fetched was copied.\n") + text);
}

bool putOnClipboard(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        ShowError(QStringLiteral("Unable to place the data on the clipboard."));
        return false;
    }
    clipboard->setText(text);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Set-up

void TfrmWork::SetUpResultGridTools()
{
    // The result display must exist already, since the entries are added to the menu it owns. The
    // menu is shared, so the actions work on the active grid and are not tied to one grid.
    QMenu *menu = m_resultDisplay->ResultMenu();
    // The object name gives each action a fixed key to be found by, independent of its caption.
    const auto add = [this](QMenu *to, const QString &caption, const char *name, void (TfrmWork::*slot)()) {
        QAction *action = to->addAction(caption, this, slot);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    menu->addSeparator();
    add(menu, QStringLiteral("Copy to clipboard"), "Copytoclipboard3", &TfrmWork::Copytoclipboard3Click);
    QMenu *extended = menu->addMenu(QStringLiteral("Extended copy"));
    extended->setObjectName(QStringLiteral("Extendedcopy1"));
    add(extended, QStringLiteral("Copy entire row"), "Copyentirerow1", &TfrmWork::Copyentirerow1Click);
    add(extended, QStringLiteral("Copy entire column"), "Copyentirecolumn1", &TfrmWork::Copyentirecolumn1Click);
    add(extended, QStringLiteral("Copy entire grid"), "Copyentiregrid1", &TfrmWork::Copyentiregrid1Click);
    add(extended, QStringLiteral("Copy comma separated values"), "Copycommaseparatedvalues1",
        &TfrmWork::Copycommaseparatedvalues1Click);
    add(menu, QStringLiteral("Zoom ..."), "Zoom2", &TfrmWork::Zoom2Click);
    add(menu, QStringLiteral("Resize columns to fit text"), "Resizecolumnstofittext1",
        &TfrmWork::Resizecolumnstofittext1Click);
    add(menu, QStringLiteral("Search ..."), "pmmGridSearch", &TfrmWork::SearchResultGrid);
    add(menu, QStringLiteral("Open in MS Excel"), "OpeninMSExcel1", &TfrmWork::OpeninMSExcel1Click);
    add(menu, QStringLiteral("Export data..."), "Exportdata1", &TfrmWork::ExportResultGrid);
    add(menu, QStringLiteral("Save entire column to files..."), "SaveEntireColumn1", &TfrmWork::SaveEntireColumn1Click);
}

// Call this once per grid, after its header and statement cells are filled. Each call installs
// another relay, and a second one would report a mouse release twice; the header objects are
// worked out from the cells as they are now.
void TfrmWork::PrepareGridTools(TVirtualStringGrid *grid)
{
    if (!grid)
        return;
    auto *relay = new TGridToolsRelay(this, grid);
    grid->installEventFilter(relay);
    // Mouse events arrive at the viewports and key events at the grid itself, so the relay has to
    // be installed on both, and on the corner button as well.
    grid->viewport()->installEventFilter(relay);
    grid->horizontalHeader()->viewport()->installEventFilter(relay);
    if (auto *corner = grid->findChild<QAbstractButton *>())
        corner->installEventFilter(relay);
    // Cell (0, 0) carries the statement behind the result. An empty grid has no such cell, and the
    // statement is then left empty.
    const QString statement =
        grid->GridRowCount() > 0 && grid->GridColumnCount() > 0 ? grid->GetCell(0, 0) : QString();
    CreateGridHeaderObjects(grid, statement);
}

// A page counts as a result grid when its Tag is above zero; other pages, such as the messages,
// give null. The callers treat null as nothing to do.
TVirtualStringGrid *TfrmWork::GetActiveVirtualGrid() const
{
    QWidget *page = activeResultPages ? activeResultPages->currentWidget() : nullptr;
    if (!page || page->property("Tag").toInt() <= 0)
        return nullptr;
    return page->findChild<TVirtualStringGrid *>();
}

// ---------------------------------------------------------------------------
// Statements and tables

bool TfrmWork::IsSingleTableSelect(const QString &statement)
{
    return IsSingleTableStatement(statement);
}

// Looks up the catalog table a statement reads from. The result is null for a blank statement, a
// FROM clause that is empty or lists several tables, and an empty catalog list.
TDBTable *TfrmWork::FindQueryTable(const QString &statement)
{
    if (statement.trimmed().isEmpty())
        return nullptr;
    const QString from = AnalyseSelect(statement).fromClause.trimmed();
    if (from.contains(QLatin1Char(','))) {
        DebugLog(QStringLiteral("A comma was found in the from clause. Cannot edit multiple tables"));
        return nullptr;
    }
    if (from.isEmpty() || CatalogTab()->TableList.Count() == 0)
        return nullptr;
    TDirectDB *db = connection.get();
    // Without a connection the name is read with no quote character and the schema term is taken
    // as supported.
    const QString quote = db ? db->identifierQuote.trimmed() : QString();
    const bool ownerTerm = db ? db->hasSchemaTerm : true;
    // The table reference as written: quoted parts keep their blanks and dots.
    const QString name = LeadingQuotedName(from, quote);
    return CatalogTab()->TableList.FindForEditorWord(name, ownerTerm, quote);
}

// Gives the table with its details loaded, or null when drill-down is off or the connection cannot
// be used now. A known table saves the analysis of the statement; otherwise the statement must be
// a single-table select.
TDBTable *TfrmWork::DrillDownTable(const QString &statement, TDBTable *known)
{
    if (CatalogTab()->TableList.Count() == 0 || !TabrixConfiguration::Instance()->GetDrillDownEnabled() || !connection
        || !connection->connected || connection->IsBusy())
        return nullptr;
    TDBTable *table = known;
    if (!table && IsSingleTableSelect(statement))
        table = FindQueryTable(statement);
    // Loading the details may need the database, which is why a busy connection was ruled out
    // above.
    if (table)
        table->LoadDetails(plugin, false);
    return table;
}

// Attaches to each data column an object that later holds its sort state, its fitted length and
// its drill-down targets. Column 0 has the row numbers and gets none, so code that asks for a
// header object must expect null.
void TfrmWork::CreateGridHeaderObjects(TVirtualStringGrid *grid, const QString &statement)
{
    if (!grid)
        return;
    TVirtualGridModel *model = grid->GridModel();
    TDBTable *table = DrillDownTable(statement);
    for (int c = 1; c < grid->GridColumnCount(); ++c) {
        // A header cell packs the name and the type into one text, which the two helpers below
        // take apart.
        const QString header = grid->GetCell(c, 0);
        model->SetHeaderObject(
            c, TResultGridObject::ForColumn(ColumnNameOfHeaderCell(header), SqlTypeOfHeaderCell(header),
                                                        table, &CatalogTab()->TableList));
    }
}

// Decides from a sample whether a column sorts as numbers. Blank cells are passed over and the
// first text that is no number settles it: 12, blank and 7 count as numeric, while a column with
// nothing but blanks does not.
bool TfrmWork::IsNumericColumn(TVirtualStringGrid *grid, int column)
{
    if (!grid)
        return false;
    // At most 100 data rows are read. A row count of 251 includes the header, so rows 1 to 100 are
    // sampled; with a count of 5 the last row is 4.
    const int last = std::min(100, grid->GridRowCount() - 1);
    int examined = 0;
    for (int row = 1; row <= last; ++row) {
        const QString text = grid->GetCell(column, row);
        if (TrimCellText(text).isEmpty())
            continue;
        ++examined;
        if (!TextToNumber(text, nullptr))
            return false;
    }
    return examined > 0;
}

// ---------------------------------------------------------------------------
// Double click and mouse release

void TfrmWork::ResultGridDblClick(TVirtualStringGrid *grid, int column, int row)
{
    if (!grid) {
        DebugLog(QStringLiteral("Double click was captured but the grid is null"));
        return;
    }
    // The coordinates pick the action: the corner fits the widths, the header row sorts, and a
    // data cell opens the row for editing.
    if (column == 0 && row == 0) {
        SetBusyCursor(true);
        FitColumnWidths(grid);
        SetBusyCursor(false);
        return;
    }
    if (row == 0) {
        StartGridSort(grid, column);
        return;
    }
    // A grid that is still filling is left alone, and so are the row numbers. GridSortHolds tells
    // the user itself when a sort is in the way.
    if (column >= 1 && row >= 1 && !grid->GridModel()->IsFilling()) {
        if (GridSortHolds(grid))
            return;
        if (IsSingleTableSelect(grid->GetCell(0, 0))) {
            // The row editor is attached from outside as a callable; until it is set, the double
            // click has no effect here.
            if (UpdateResultRow)
                UpdateResultRow(grid, column, row);
        } else {
            ShowError(QStringLiteral("This result set is NOT editable. Following rules apply in order to edit a "
                                     "result set.\r\n* Query must come from only one table\r\n* Primary key of the "
                                     "table must be in the SELECT clause\r\n* No function calls are used in the "
                                     "SELECT statement"));
        }
    }
}

// ---------------------------------------------------------------------------
// Sorting a result grid

void TfrmWork::StartGridSort(TVirtualStringGrid *grid, int column)
{
    // Checks first, then starts the sort, and after that locks the window's controls. The sort
    // goes on after this method returns; the model's SortEnded signal leads to EndGridSortState,
    // which undoes the lock.
    TVirtualGridModel *model = grid->GridModel();
    if (model->IsFilling()) {
        ShowInfo(QStringLiteral("The result is still being fetched. Sort it when all rows are in."));
        return;
    }
    if (m_sortGrid)
        return; // one sort at a time: the status bar shows the running one
    if (IsRunning()) {
        ShowInfo(QStringLiteral("Queries are running. Sort the rows when the run has ended."));
        return;
    }
    // The clicked column's next state: 0 -> 1, 1 -> 2, 2 -> 1; its kind is
    // worked out once. A column without a header object sorts ascending as text.
    bool numeric = false;
    bool ascending = true;
    TResultGridObject *object = model->HeaderObject(column);
    int newState = 1;
    if (object) {
        // The value -1 means the kind is not known yet. The answer is kept in the header object,
        // so the sample of rows is read at the first sort of the column only.
        if (object->sortKind == -1)
            object->sortKind = IsNumericColumn(grid, column) ? 1 : 0;
        newState = object->sortState == 1 ? 2 : 1;
        numeric = object->sortKind == 1;
        ascending = newState == 1;
    }
    // Nothing in the window has been changed up to here, so a sort that does not start needs no
    // clean-up.
    if (!model->StartSort(column, numeric, ascending)) {
        ShowError(QStringLiteral("The rows could not be sorted: ") + model->StoreFullReason());
        return;
    }
    // The new state waits here and is written to the header object only after a sort that ran to
    // its end. A stopped or failed sort leaves the column's earlier mark, which still matches the
    // row order it described.
    m_sortGrid = grid;
    m_sortObject = object;
    m_sortNewState = newState;
    m_sortConnections << connect(model, &TVirtualGridModel::SortEnded, this,
                                 [this](TVirtualGridModel::SortOutcome outcome) {
                                     // EndGridSortState clears the member, so the grid is
                                     // remembered first; its reason for the failure is needed for
                                     // the message afterwards.
                                     TVirtualStringGrid *sorted = m_sortGrid;
                                     EndGridSortState(outcome == TVirtualGridModel::SortOutcome::Sorted);
                                     if (outcome == TVirtualGridModel::SortOutcome::Failed && sorted)
                                         ShowError(QStringLiteral("The rows could not be sorted: ")
                                                   + sorted->StoreFullReason());
                                 });
    // A grid stops its sort as it goes (SortEnded above); this is the
    // safety net for a grid that went without telling.
    m_sortConnections << connect(grid, &QObject::destroyed, this, [this] {
        // With the pointer cleared, the clean-up does not touch the grid that is going away, but
        // still restores the controls, because the list of disabled ones is not empty.
        m_sortGrid = nullptr;
        EndGridSortState(false);
    });

    // No run, page change or new page while the grid is sorted; Stop stops the sort.
    m_sortDisabled.clear();
    for (QWidget *control : std::initializer_list<QWidget *>{btnRunQuery, cmbQueries, btnNew}) {
        // The earlier state is stored before the control is disabled, so one that was disabled
        // already stays so after the sort. The guarded pointer covers a control deleted meanwhile.
        m_sortDisabled << qMakePair(QPointer<QWidget>(control), control->isEnabled());
        control->setEnabled(false);
    }
    // Stop is handled the other way round: it is stored like the others, then enabled, since it
    // has to be usable during the sort.
    m_sortDisabled << qMakePair(QPointer<QWidget>(btnStopQuery), btnStopQuery->isEnabled());
    btnStopQuery->setEnabled(true);
    SetMainMenuRunning(true);
    grid->viewport()->setCursor(Qt::BusyCursor);
    grid->horizontalHeader()->viewport()->setCursor(Qt::BusyCursor);
    // The panel's text is kept, because the progress display overwrites it and the end of the sort
    // puts it back.
    m_sortPanelText = StatusPanelText(4);
    // The timer is created at the first sort and used again for later ones, so its connection is
    // made once. It fires every 100 milliseconds.
    if (!m_sortProgressTimer) {
        m_sortProgressTimer = new QTimer(this);
        m_sortProgressTimer->setInterval(100);
        connect(m_sortProgressTimer, &QTimer::timeout, this, &TfrmWork::ShowGridSortProgress);
    }
    m_sortProgressTimer->start();
    // Shows the first figure at once instead of after the first interval.
    ShowGridSortProgress();
}

TVirtualStringGrid *TfrmWork::SortingGrid() const
{
    return m_sortGrid;
}

void TfrmWork::ShowGridSortProgress()
{
    if (!m_sortGrid)
        return;
    SetStatusPanelText(4, QStringLiteral("Sorting rows. ") + QString::number(m_sortGrid->GridModel()->SortPercent())
                              + QStringLiteral(" % done. Press Escape to stop."));
}

// Both ways end in EndGridSortState: with a grid, through the signal of the stopped model; without
// one, by a direct call, which also clears what a vanished grid may have left.
void TfrmWork::StopGridSort()
{
    if (m_sortGrid)
        m_sortGrid->GridModel()->StopSort(); // reports Stopped: EndGridSortState
    else
        EndGridSortState(false);
}

// Undoes what StartGridSort set up. It may be called when no sort is running, and then changes
// neither controls nor status text.
void TfrmWork::EndGridSortState(bool sorted)
{
    // The connections go first, so that a later signal from the model or the grid cannot bring
    // control back here.
    for (const QMetaObject::Connection &c : std::as_const(m_sortConnections))
        disconnect(c);
    m_sortConnections.clear();
    if (m_sortProgressTimer)
        m_sortProgressTimer->stop();
    TVirtualStringGrid *grid = m_sortGrid;
    // The grid alone is not a sure sign, as it is null after it was destroyed during a sort;
    // stored control states also show that a sort was under way.
    const bool wasSorting = grid || !m_sortDisabled.isEmpty();
    m_sortGrid = nullptr;
    if (grid && sorted) {
        TVirtualGridModel *model = grid->GridModel();
        // One sort order holds at a time, so the marks of the other columns are reset before the
        // sorted one gets its new state. A column without a header object leaves the grid with no
        // mark at all.
        for (int c = 1; c < grid->GridColumnCount(); ++c)
            if (TResultGridObject *other = model->HeaderObject(c); other && other != m_sortObject)
                other->sortState = 0;
        if (m_sortObject)
            m_sortObject->sortState = m_sortNewState;
        model->HeaderObjectsChanged();
    }
    m_sortObject = nullptr;
    if (grid) {
        grid->viewport()->unsetCursor();
        grid->horizontalHeader()->viewport()->unsetCursor();
    }
    // A window that is being torn down must not reach for its controls any more.
    if (!wasSorting || m_destroyed)
        return;
    for (const auto &[control, enabled] : std::as_const(m_sortDisabled))
        if (control)
            control->setEnabled(enabled);
    m_sortDisabled.clear();
    // The menu follows the real running state and is not simply set to idle.
    SetMainMenuRunning(IsRunning());
    SetStatusPanelText(4, m_sortPanelText);
}

// True means the caller must leave the rows alone, and the user has been told why. The test is for
// this grid's own sort; a sort on another grid does not hold it.
bool TfrmWork::GridSortHolds(TVirtualStringGrid *grid)
{
    if (!grid || !grid->GridModel()->IsSorting())
        return false;
    ShowInfo(QStringLiteral("The rows are being sorted. Change them when the sort has ended, or press Escape to "
                            "stop it."));
    return true;
}

void TfrmWork::keyPressEvent(QKeyEvent *e)
{
    // Catches Escape when the focus is on another part of the window and the key was not used
    // there; on a grid the relay has already taken it.
    if (e->key() == Qt::Key_Escape && m_sortGrid) {
        StopGridSort();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

// Hides a column when the release falls on the small area at the right of its header, then fits
// the remaining widths again. The setting for column hiding switches this off.
void TfrmWork::ResultGridHeaderMouseUp(TVirtualStringGrid *grid, int column, const QPoint &posInSection)
{
    if (!grid || column < 1 || !TabrixConfiguration::Instance()->GetColumnHidingEnabled())
        return;
    const int width = grid->ColumnWidth(column);
    const int x = posInSection.x(), y = posInSection.y();
    // The area is measured from the right edge, so it moves with the width: at a width of 100 it
    // covers x from 88 to 95 and y from 4 to 12.
    if (x > width - 13 && x < width - 4 && y > 3 && y < 13) {
        grid->HideColumn(column);
        FitColumnWidths(grid);
    }
}

// A release in a cell's top left corner opens the zoom window or the drill-down; elsewhere it
// leads to Quick Math for the selection just made. Empty cells do nothing.
void TfrmWork::ResultGridMouseUp(TVirtualStringGrid *grid, int column, int row, const QPoint &posInCell,
                                 const QPoint &globalPos)
{
    if (!grid || row < 1)
        return;
    const QString text = grid->GetCell(column, row);
    if (text.isEmpty())
        return;
    const int x = posInCell.x(), y = posInCell.y();
    const bool cut = grid->GridModel()->IsCut(column, row);
    // A value that is cut or longer than the grid shows gets a zoom area of 1 to 15 pixels each
    // way. Other cells have a drill-down area of 1 to 9 pixels instead, so one cell does not offer
    // both.
    if (cut || text.size() > TabrixConfiguration::Instance()->GetMaxCellSizeForGrid()) {
        if (x > 0 && x < 16 && y > 0 && y < 16) {
            ShowZoomWindow(text, SqlTypeOfHeaderCell(grid->GetCell(column, 0)), cut);
            return;
        }
    } else if (TabrixConfiguration::Instance()->GetDrillDownEnabled() && x > 0 && x < 10 && y > 0 && y < 10) {
        TResultGridObject *object = grid->GridModel()->HeaderObject(column);
        if (!object || object->GetDrillDownTargetCount() == 0)
            return;
        // The choice from the menu can come after the grid was closed, so the callback holds a
        // guarded pointer and tests it.
        QPointer<TVirtualStringGrid> target = grid;
        OfferDrillDown(*object, globalPos, [this, target, column, row](int tag) {
            if (target)
                DrillDown(target, column, row, tag);
        });
    }
    ShowQuickMath(grid, globalPos);
}

// ---------------------------------------------------------------------------
// Widths and Quick Math

namespace {
// Fits each column to the texts of its first 100 rows (a header cell counts
// by its column name), with room for the header's marks: `apply` gets the
// column, its width in pixels and its length in characters.
template <typename Cell, typename Apply>
void fitColumns(int columns, int rows, Cell &&cell, Apply &&apply)
{
    const QFontMetrics metrics(QFont(GlobalResultsetFontName, GlobalResultsetFontSize));
    // Column hiding needs 10 pixels more, for its mark in the header.
    const int pad = TabrixConfiguration::Instance()->GetColumnHidingEnabled() ? 30 : 20;
    const int maxCell = TabrixConfiguration::Instance()->GetMaxCellSizeForGrid();
    // The header row is among these 100, so up to 99 data rows are measured. Longer values further
    // down do not widen the column.
    rows = std::min(100, rows);
    for (int c = 0; c < columns; ++c) {
        QStringList texts;
        for (int r = 0; r < rows; ++r) {
            // In a result grid this cell holds the whole statement, which would stretch the row
            // number column.
            if (c == 0 && r == 0)
                continue;
            const QString text = cell(c, r);
            texts << (r == 0 ? ColumnNameOfHeaderCell(text) : text);
        }
        const int length = FitColumnLength(texts, maxCell);
        // The width is that of a run of the letter a. With a length of 12 and 7 pixels per letter
        // this gives 84, and a padding of 20 makes it 104.
        apply(c, metrics.horizontalAdvance(QString(length, QLatin1Char('a'))) + pad, length);
    }
}
} // namespace

void TfrmWork::FitColumnWidths(TVirtualStringGrid *grid)
{
    if (!grid)
        return;
    fitColumns(grid->GridColumnCount(), grid->GridRowCount(), [grid](int c, int r) { return grid->GetCell(c, r); },
               [grid](int c, int width, int length) {
                   // The length in characters is kept beside the pixel width. Column 0 and columns
                   // without a header object have no place for it.
                   if (TResultGridObject *object = grid->GridModel()->HeaderObject(c))
                       object->displayLength = length;
                   grid->SetColumnWidth(c, width);
               });
}

// Fits a catalog grid by the same rules as a result grid, but without header objects to update.
// Null stands for the Catalog tab's own grid, which may itself not exist yet.
void TfrmWork::FitCatalogGridColumns(TCatalogGrid *grid)
{
    if (!grid)
        grid = CatalogTab()->grdCatalog;
    if (!grid)
        return;
    fitColumns(grid->GridColumnCount(), grid->GridRowCount(),
               [grid](int c, int r) { return grid->GetGridCellText(c, r); },
               [grid](int c, int width, int) { grid->SetColumnWidth(c, width); });
}

void TfrmWork::ShowQuickMath(QTableView *grid, const QPoint &globalPos)
{
    if (!grid || !TabrixConfiguration::Instance()->GetQuickMathEnabled())
        return;
    const TGridSelection sel = selectionOf(grid);
    // Quick Math works on one column and at least two rows, so an ordinary click on a single cell
    // shows nothing.
    if (sel.IsEmpty() || sel.left != sel.right || sel.top >= sel.bottom)
        return;
    QStringList values;
    for (int row = sel.top; row <= sel.bottom; ++row)
        values << gridCell(grid, sel.left, row);
    const auto math = ComputeQuickMath(values);
    // The calculation can come back without a result, in which case no hint appears.
    if (!math || !frmUserHints)
        return;
    frmUserHints->SetHintText(QuickMathText(*math));
    frmUserHints->HighlightWord(QStringLiteral("Quick Math"), true, true, Qt::blue, 0);
    for (const char *word : {"Sum:", "Min:", "Max:", "Avg:"})
        frmUserHints->HighlightWord(QString::fromLatin1(word), true, false, Qt::black, 0);
    // The hint is placed up and to the left of the mouse: a release at (640, 480) puts it at (540,
    // 280).
    frmUserHints->move(globalPos.x() - 100, globalPos.y() - 200);
    frmUserHints->ShowFor(5500);
}

void TfrmWork::Resizecolumnstofittext1Click()
{
    FitColumnWidths(GetActiveVirtualGrid());
}

// ---------------------------------------------------------------------------
// Copying

bool TfrmWork::CopySelectionToClipboard(QTableView *grid)
{
    const TGridSelection sel = selectionOf(grid);
    if (!grid || sel.IsEmpty())
        return false;
    SetBusyCursor(true);
    // The difference is one less than the number of rows, so the message starts at 502 rows; 501
    // rows are copied without it.
    const bool status = sel.bottom - sel.top > 500;
    if (status)
        ShowStatusMessage(QStringLiteral("Copying data to clipboard. Please wait..."));
    const QString text =
        BuildTabSeparatedCopy([grid](int c, int r) { return gridCell(grid, c, r); }, sel, lastColumnOf(grid));
    const bool ok = putOnClipboard(text);
    if (status)
        ShowStatusMessage(QString());
    // The busy cursor is taken back before the notice about cut values, which waits for the user.
    // The notice is left out when the copy failed, since it speaks of what was copied.
    SetBusyCursor(false);
    if (ok)
        tellCutCells(grid, sel);
    return ok;
}

bool TfrmWork::CopySelectionAsCsv(QTableView *grid)
{
    const TGridSelection sel = selectionOf(grid);
    if (!grid || sel.IsEmpty())
        return false;
    QList<TLiteralQuotes> quotes;
    TDirectDB *db = connection.get();
    for (int c = sel.left; c <= sel.right; ++c) {
        // One entry is added per selected column, in column order, even when the type is unknown;
        // empty quotes then keep the list in step with the columns.
        TLiteralQuotes q;
        if (db && db->connected) {
            QString header;
            try {
                header = GetGridCellText(grid, c, 0);
            } catch (const std::exception &) {
            }
            // The database's own type description says how a literal of this type is enclosed, for
            // instance in single quotes for text. A header that could not be read leaves the name
            // and type to be taken from an empty text.
            if (const TSQLTypeInfo *type = db->FindType(qint16(SqlTypeOfHeaderCell(header)), QStringLiteral("Invalid value"))) {
                q.prefix = type->literalPrefix;
                q.suffix = type->literalSuffix;
            }
        }
        quotes << q;
    }
    // NULL is asked for separately, because the cell's text alone cannot tell it from a value with
    // the same text.
    const bool ok = putOnClipboard(BuildLiteralCopy([grid](int c, int r) { return gridCell(grid, c, r); }, sel, quotes,
                                                    [grid](int c, int r) { return IsGridCellNull(grid, c, r); }));
    if (ok)
        tellCutCells(grid, sel);
    return ok;
}

// The page's Tag decides what is copied: the selection of the grid on a result page, and the
// selected text of the messages on other pages.
void TfrmWork::CopyActiveResult()
{
    QWidget *page = activeResultPages->currentWidget();
    if (page && page->property("Tag").toInt() > 0) {
        if (auto *grid = page->findChild<QTableView *>())
            CopySelectionToClipboard(grid);
    } else if (activeMessages) {
        activeMessages->copy();
    }
}

void TfrmWork::CopyActiveResultAsCsv()
{
    QWidget *page = activeResultPages->currentWidget();
    if (page && page->property("Tag").toInt() > 0) {
        if (auto *grid = page->findChild<QTableView *>())
            CopySelectionAsCsv(grid);
    } else if (activeMessages) {
        activeMessages->copy();
    }
}

// Replaces the user's selection with the current row, and returns false with the selection
// untouched when there is no current cell or the display mode is not the grid. The copy commands
// then take the new selection.
bool TfrmWork::SelectEntireRow()
{
    TVirtualStringGrid *grid = GetActiveVirtualGrid();
    if (!grid || !grid->currentIndex().isValid() || GetResultDisplayMode() != 0)
        return false;
    // Clearing the selection does not move the current cell, so its row can still be read below.
    grid->clearSelection();
    grid->selectionModel()->select(
        QItemSelection(grid->model()->index(grid->currentIndex().row(), 0),
                       grid->model()->index(grid->currentIndex().row(), grid->model()->columnCount() - 1)),
        QItemSelectionModel::Select);
    return true;
}

bool TfrmWork::SelectEntireColumn()
{
    TVirtualStringGrid *grid = GetActiveVirtualGrid();
    if (!grid || !grid->currentIndex().isValid() || GetResultDisplayMode() != 0)
        return false;
    grid->clearSelection();
    // The range covers the data rows of the model, from the first to the last. Header texts are no
    // part of the view's selection.
    grid->selectionModel()->select(
        QItemSelection(grid->model()->index(0, grid->currentIndex().column()),
                       grid->model()->index(grid->model()->rowCount() - 1, grid->currentIndex().column())),
        QItemSelectionModel::Select);
    return true;
}

void TfrmWork::Copytoclipboard3Click()
{
    CopyActiveResult();
}

void TfrmWork::Copyentirerow1Click()
{
    if (SelectEntireRow())
        CopyActiveResult();
}

void TfrmWork::Copyentirecolumn1Click()
{
    if (SelectEntireColumn())
        CopyActiveResult();
}

void TfrmWork::Copyentiregrid1Click()
{
    if (TVirtualStringGrid *grid = GetActiveVirtualGrid()) {
        grid->selectAll();
        CopyActiveResult();
    }
}

void TfrmWork::Copycommaseparatedvalues1Click()
{
    CopyActiveResultAsCsv();
}

// ---------------------------------------------------------------------------
// Record form view

void TfrmWork::BuildRecordNavigator(QWidget *sheet, TNewlyAddedResultControls &controls)
{
    // Without a box layout the navigator and the form are still created and handed back, but not
    // placed in the sheet.
    auto *layout = qobject_cast<QBoxLayout *>(sheet->layout());
    auto *panel = new QWidget(sheet);
    panel->setObjectName(QStringLiteral("pnlNavigator"));
    // The tags are the link between these controls and FormNavigatorClick: 1 to 4 move to the
    // first, previous, next and last record, 1000 saves, and 10000 is the record number, which the
    // user can type. 10001 marks the count label.
    panel->setProperty("Tag", 5000);
    panel->setFixedHeight(39);
    // The next free x position. Buttons are 25 wide with gaps of 7, so the first stands at 7, the
    // second at 39 and the label after them at 71.
    int left = 7;
    const auto addButton = [&](const QString &name, const QString &caption, const QString &hint, int tag) {
        auto *button = new QToolButton(panel);
        button->setObjectName(name);
        button->setText(caption);
        button->setToolTip(hint);
        button->setProperty("Tag", tag);
        button->setGeometry(left, 7, 25, 25);
        left += 25 + 7;
        // The grid is looked up through the sheet at the time of the click, so the handler keeps
        // no grid pointer; with no grid in the sheet, the click gets null and ends early.
        connect(button, &QToolButton::clicked, this, [this, sheet, tag] {
            FormNavigatorClick(sheet->findChild<TVirtualStringGrid *>(), tag);
        });
        return button;
    };
    addButton(QStringLiteral("btnFirst"), QStringLiteral("|<"), QStringLiteral("Move cursor to the first record"), 1);
    addButton(QStringLiteral("btnPrevious"), QStringLiteral("<"),
              QStringLiteral("Move cursor to the previous record (ALT + Left Arrow)"), 2);
    auto *label = new QLabel(QStringLiteral("Displaying record #"), panel);
    label->adjustSize();
    label->move(left, 14);
    left += label->width() + 7;
    auto *number = new QLineEdit(QStringLiteral("1"), panel);
    number->setObjectName(QStringLiteral("txtRecordNumber"));
    number->setProperty("Tag", 10000);
    number->setToolTip(QStringLiteral("Enter new cursor position and hit the enter key."));
    number->setGeometry(left, 11, 75, number->sizeHint().height());
    left += 75 + 7;
    connect(number, &QLineEdit::returnPressed, this,
            [this, sheet] { FormNavigatorClick(sheet->findChild<TVirtualStringGrid *>(), 10000); });
    // The trailing blanks reserve room. The buttons to the right are placed once, from this width,
    // and do not move when the real count is written later.
    auto *count = new QLabel(QStringLiteral("of            "), panel);
    count->setObjectName(QStringLiteral("lblRecordCount"));
    count->setProperty("Tag", 10001);
    count->adjustSize();
    count->move(left, 14);
    left += count->width() + 7;
    addButton(QStringLiteral("btnNext"), QStringLiteral(">"),
              QStringLiteral("Move cursor to the next record (ALT + Next Arrow)"), 3);
    addButton(QStringLiteral("btnLast"), QStringLiteral(">|"), QStringLiteral("Move cursor to the last record"), 4);
    left += 7;
    auto *save = new QPushButton(QStringLiteral("Save"), panel);
    save->setObjectName(QStringLiteral("btnSaveRecord"));
    save->setProperty("Tag", 1000);
    save->setToolTip(QStringLiteral("Click to save the current record."));
    save->setGeometry(left, 7, 75, 25);
    save->setDefault(true);
    // Save stays hidden until a key marks a field as changed, and is hidden again after saving,
    // restoring or moving.
    save->hide();
    connect(save, &QPushButton::clicked, this,
            [this, sheet] { FormNavigatorClick(sheet->findChild<TVirtualStringGrid *>(), 1000); });

    auto *scroll = new QScrollArea(sheet);
    scroll->setObjectName(QStringLiteral("sbxForm"));
    // The content keeps the size CreateFormControls gives it, so a form larger than the sheet can
    // be scrolled instead of being squeezed.
    scroll->setWidgetResizable(false);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("pnlFormFields"));
    scroll->setWidget(content);
    if (layout) {
        // The navigator goes to the top of the sheet; the form goes to the end and takes the spare
        // room.
        layout->insertWidget(0, panel);
        layout->addWidget(scroll, 1);
    }
    controls.navigatorPanel = panel;
    controls.scrollBox = scroll;
}

// Builds one caption and one field per column, replacing an earlier set, and sizes the content to
// fit. Values are not filled in here; ShowFormRecord does that.
void TfrmWork::CreateFormControls(TVirtualStringGrid *grid, const QList<TResultColumn> &columns, bool editable)
{
    QScrollArea *scroll = scrollBoxOf(grid);
    if (!grid || !scroll) {
        DebugLog(QStringLiteral("Wanted to create form controls from grid but either grid or scrollbox is null"));
        return;
    }
    QWidget *content = scroll->widget();
    // Direct children are enough, as deleting a widget deletes what is inside it. A list with
    // nested widgets would hold pointers that the first deletions had already made invalid.
    qDeleteAll(content->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    // One relay serves the fields built here and goes when the content does.
    auto *keys = new TFormKeyRelay(this, grid, content);
    int y = 10;
    int right = 0;
    for (int i = 0; i < columns.size(); ++i) {
        const TResultColumn &column = columns.at(i);
        const int number = i + 1;
        auto *caption = new QLabel(column.name + QLatin1Char(':'), content);
        caption->setObjectName(QStringLiteral("lblField%1").arg(number));
        // The caption takes the negative number, so a search for the positive one finds the field.
        caption->setProperty("Tag", -number);
        caption->setProperty("DBFieldName", column.name);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QFont bold = caption->font();
        bold.setBold(true);
        caption->setFont(bold);
        caption->setGeometry(10, y, 150, 21);
        const int width = editWidthForSize(column.displaySize, 400);
        QWidget *field;
        // Columns wider than 254 get a field of several lines. It is 75 high and moves the next
        // row down by 50 and then 25: at y 10 it is followed by a row at 85, where a single line
        // would be followed by one at 35.
        if (column.displaySize > 254) {
            auto *memo = new QPlainTextEdit(content);
            memo->setGeometry(170, y, width, 75);
            y += 50;
            field = memo;
        } else {
            auto *edit = new QLineEdit(content);
            edit->setGeometry(170, y, width, 21);
            field = edit;
        }
        field->setObjectName(QStringLiteral("txtField%1").arg(number));
        field->setProperty("Tag", number);
        field->setProperty("DBFieldName", column.name);
        field->setProperty("DBFieldNumber", number);
        field->installEventFilter(keys);
        right = std::max(right, 170 + width);
        y += 25;
    }
    // The content ends 20 pixels right of the widest field: a 400 pixel field starting at 170
    // reaches 570, so the width is 590.
    content->resize(right + 20, y + 10);
    SetFormViewReadOnly(scroll, !editable);
}

void TfrmWork::SetFormViewReadOnly(QWidget *scrollBox, bool readOnly)
{
    for (QWidget *field : formFields(scrollBox)) {
        // The form's general state is stored on the field, because ShowFormRecord can make a
        // single field read-only for one record and needs this value to set it back for the next.
        field->setProperty("formReadOnly", readOnly);
        if (auto *edit = qobject_cast<QLineEdit *>(field))
            edit->setReadOnly(readOnly);
        else if (auto *memo = qobject_cast<QPlainTextEdit *>(field))
            memo->setReadOnly(readOnly);
    }
}

// Takes back the three signs of a change: the colour, the relay's property and Qt's modified flag.
// Missing one would let an unchanged field be saved, or leave it yellow.
void TfrmWork::ClearFormChangeMarks(QWidget *scrollBox)
{
    for (QWidget *field : formFields(scrollBox)) {
        setFieldColour(field, QApplication::palette().color(QPalette::Base));
        field->setProperty("changed", false);
        if (auto *edit = qobject_cast<QLineEdit *>(field))
            edit->setModified(false);
        else if (auto *memo = qobject_cast<QPlainTextEdit *>(field))
            memo->document()->setModified(false);
    }
}

// Fills the form from a grid row and builds the fields first if there are none. A row outside the
// data shows empty fields.
void TfrmWork::ShowFormRecord(TVirtualStringGrid *grid, int row)
{
    QScrollArea *scroll = scrollBoxOf(grid);
    QWidget *nav = navigatorOf(grid);
    if (!grid || !scroll)
        return;
    if (formFields(scroll).isEmpty() && grid->GridColumnCount() > 1) {
        // A kept result shown again: the fields come from the grid's header cells.
        QList<TResultColumn> columns;
        for (int c = 1; c < grid->GridColumnCount(); ++c) {
            const QString header = grid->GetCell(c, 0);
            columns << TResultColumn{ColumnNameOfHeaderCell(header), DisplaySizeOfHeaderCell(header),
                                     SqlTypeOfHeaderCell(header)};
        }
        // Whether the fields can be edited follows from the statement in cell (0, 0).
        CreateFormControls(grid, columns, IsSingleTableSelect(grid->GetCell(0, 0)));
    }
    // Save and Escape read this later to know which row is on screen.
    if (nav)
        nav->setProperty("shownRow", row);
    QWidget *content = scroll->widget();
    for (int c = 1; c < grid->GridColumnCount(); ++c) {
        // A field's tag is its grid column, so the two are matched by number; a column without a
        // field is passed over.
        QWidget *field = tagged(content, c);
        if (!field)
            continue;
        QString value = row >= 1 && row < grid->GridRowCount() ? grid->GetCell(c, row) : QString();
        // A value cut for showing cannot be written back whole: the field is read-only.
        const bool cut = value.size() > FormValueLimit;
        if (cut)
            value.truncate(FormValueLimit);
        const bool readOnly = cut || field->property("formReadOnly").toBool();
        if (auto *edit = qobject_cast<QLineEdit *>(field)) {
            edit->setText(value);
            // Filling the field must not count as a change by the user, so the modified flag is
            // cleared after the text is set.
            edit->setModified(false);
            edit->setReadOnly(readOnly);
            // Puts the start of a long value in sight instead of its end.
            edit->setCursorPosition(0);
        } else if (auto *memo = qobject_cast<QPlainTextEdit *>(field)) {
            memo->setPlainText(value);
            memo->document()->setModified(false);
            memo->setReadOnly(readOnly);
        }
        // Saving skips a field with this mark, so a shortened text cannot replace the full value.
        field->setProperty("cut", cut);
    }
}

// Updates the navigator's texts only. The count is given without the header row, and the record is
// the grid row.
void TfrmWork::ShowRecordPosition(TVirtualStringGrid *grid, int count, int record)
{
    QWidget *nav = navigatorOf(grid);
    if (!nav)
        return;
    if (auto *number = qobject_cast<QLineEdit *>(tagged(nav, 10000)))
        number->setText(QString::number(record));
    if (auto *label = qobject_cast<QLabel *>(tagged(nav, 10001))) {
        label->setText(QStringLiteral("of ") + QString::number(count));
        label->adjustSize();
    }
}

// Carries out a navigator command given by its tag. The moves work out a target row and set the
// buttons to suit it; the shared part at the end checks the target and shows it. Save ends the
// method on its own.
void TfrmWork::FormNavigatorClick(TVirtualStringGrid *grid, int tag)
{
    QWidget *nav = navigatorOf(grid);
    if (!nav) {
        DebugLog(QStringLiteral("Wanted to navigate to a different record in Form editor but active scroll bar is NULL"));
        return;
    }
    if (!grid) {
        DebugLog(QStringLiteral("Wanted to navigate but grid is NULL"));
        return;
    }
    const int rows = grid->GridRowCount() - 1;
    // The position is stored on the grid as a property, so it survives between clicks. A grid
    // without it starts at record 1.
    const int current = grid->property("formRecord").isValid() ? grid->property("formRecord").toInt() : 1;
    QWidget *first = tagged(nav, 1), *previous = tagged(nav, 2), *next = tagged(nav, 3), *last = tagged(nav, 4);
    QWidget *save = tagged(nav, 1000);
    QScrollArea *scroll = scrollBoxOf(grid);
    int target = -1;
    switch (tag) {
    case 1:
        first->setEnabled(false);
        previous->setEnabled(false);
        next->setEnabled(true);
        last->setEnabled(true);
        target = 1;
        break;
    case 2:
        next->setEnabled(true);
        last->setEnabled(true);
        // From record 2 the target is 1, which disables both backward buttons. From record 1 it is
        // 0, which the range check at the end turns down.
        target = current - 1;
        first->setEnabled(target > 1);
        previous->setEnabled(target > 1);
        break;
    case 3:
        first->setEnabled(true);
        previous->setEnabled(true);
        // With 10 records, moving on from 9 gives 10, and 10 < 10 is false, so the forward buttons
        // go off. From 10 the target 11 equals the grid's row count and is turned down.
        target = current + 1;
        next->setEnabled(target < rows);
        last->setEnabled(target < rows);
        break;
    case 4:
        next->setEnabled(false);
        last->setEnabled(false);
        first->setEnabled(true);
        previous->setEnabled(true);
        // The last record is the number of data rows. In a grid without data this is 0 and no move
        // follows.
        target = rows;
        break;
    case 1000: {
        // The new texts, keyed by grid column number.
        QMap<int, QString> values;
        // Only the fields the user changed are handed on: the others keep the
        // row's value, NULL included, whatever text the form shows for it. A
        // field cut for showing cannot be changed.
        for (QWidget *field : formFields(scroll))
            if (!field->property("cut").toBool() && fieldChanged(field))
                values.insert(field->property("Tag").toInt(), fieldText(field));
        // The row on screen is handed on, so the changes go to the record the user was looking at.
        const int shown = nav->property("shownRow").toInt();
        if (SaveFormRecord && !SaveFormRecord(grid, values, shown))
            return; // the editor reported why; the changes stay on screen
        ClearFormChangeMarks(scroll);
        if (save)
            save->hide();
        return;
    }
    case 10000: {
        bool ok = false;
        const int typed = qobject_cast<QLineEdit *>(tagged(nav, 10000))->text().trimmed().toInt(&ok);
        // A text that is no number becomes -1 and fails the range check, so the record stays where
        // it is.
        target = ok ? typed : -1;
        break;
    }
    default:
        return;
    }
    // Valid targets run from 1 to the last data row. The new record is displayed before the marks
    // are cleared, so edits that were not saved are gone after the move.
    if (target > 0 && target < grid->GridRowCount()) {
        grid->setProperty("formRecord", target);
        ShowFormRecord(grid, target);
        ShowRecordPosition(grid, rows, target);
        ClearFormChangeMarks(scroll);
        if (save)
            save->hide();
    }
}

// ---------------------------------------------------------------------------
// Search, Excel, export and column save

void TfrmWork::SearchResultGrid()
{
    TVirtualStringGrid *grid = GetActiveVirtualGrid();
    if (!grid || GetResultDisplayMode() == 2)
        return;
    // There is one search window for the program, and it is pointed at the grid in view.
    TfrmGridSearch::Instance()->ShowForGrid(grid);
}

void TfrmWork::OpeninMSExcel1Click()
{
    TVirtualStringGrid *grid = GetActiveVirtualGrid();
    if (!grid)
        return;
    // A private folder per workbook, so no other user can read or swap the file.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tabrix-xlsx-XXXXXX"));
    // The folder must outlast this method, because the other application reads the workbook after
    // it has returned.
    folder.setAutoRemove(false);
    if (!folder.isValid()) {
        ShowError(QStringLiteral("Unable to create a folder for the workbook: ") + folder.errorString());
        return;
    }
    const QString path = folder.filePath(QStringLiteral("Data.xlsx"));
    DebugLog(QStringLiteral("Data is ready for MS Excel"));
    QString error;
    SetBusyCursor(true);
    // The corner cell holds the statement, so a heading for the row numbers is written in its
    // place. NULL and the column types are passed beside the texts, as the texts alone do not show
    // them.
    const bool ok = WriteXlsxFile(
        path, [grid](int c, int r) { return r == 0 && c == 0 ? QStringLiteral("Row #") : gridCell(grid, c, r); },
        grid->GridRowCount(), grid->GridColumnCount(), &error,
        [grid](int c, int r) { return grid->GridModel()->IsNull(c, r); }, grid->ColumnSqlTypes());
    SetBusyCursor(false);
    if (!ok) {
        ShowError(error);
        return;
    }
    const bool opened = openFileHook(path);
    if (!opened)
        ShowError(QStringLiteral("Unable to open the workbook with the default application: ") + path);
    else
        DebugLog(QStringLiteral("Data transfer complete"));
}

void TfrmWork::SaveEntireColumn1Click()
{
    TVirtualStringGrid *grid = GetActiveVirtualGrid();
    if (!grid || !grid->currentIndex().isValid())
        return;
    TfrmSaveEntireColumn dialog(window());
    if (dialog.exec() != QDialog::Accepted)
        return;
    SaveColumnToFiles(grid, grid->currentIndex().column() + 1, dialog.Folder(), dialog.Extension(), dialog.Prefix(),
                      dialog.UseKeys());
}

// Writes the values of one column to separate files and returns how many were written; an unknown
// column, or the row numbers, give 0. With keys, the primary key values of the row are supplied as
// well.
int TfrmWork::SaveColumnToFiles(TVirtualStringGrid *grid, int column, const QString &folder, const QString &extension,
                                const QString &prefix, bool useKeys)
{
    if (!grid || column < 1 || column >= grid->GridColumnCount())
        return 0;
    ShowStatusMessage(QStringLiteral("Saving data to files"));
    QList<int> keyColumns;
    if (useKeys) {
        if (TDBTable *table = FindQueryTable(grid->GetCell(0, 0))) {
            // While the connection is busy the details are not loaded, and the key test has to do
            // with what the table already knows.
            if (!connection || !connection->IsBusy())
                table->LoadDetails(plugin, false);
            // The search for key columns ends after nine.
            for (int c = 1; c < grid->GridColumnCount() && keyColumns.size() < 9; ++c)
                if (table->IsPrimaryKeyColumn(ColumnNameOfHeaderCell(grid->GetCell(c, 0)), false))
                    keyColumns << c;
        }
    }
    TColumnSaveRequest request;
    request.folder = folder;
    request.prefix = prefix;
    request.extension = extension;
    request.sqlType = SqlTypeOfHeaderCell(grid->GetCell(column, 0));
    request.rowCount = grid->GridRowCount();
    // The request carries functions instead of copied values, so cells are read from the grid as
    // they are needed. The grid must stay in place until SaveColumnToFolder returns.
    request.value = [grid, column](int row) { return grid->GetCell(column, row); };
    request.isNull = [grid, column](int row) { return grid->GridModel()->IsNull(column, row); };
    request.isCut = [grid, column](int row) { return grid->GridModel()->IsCut(column, row); };
    // Without key columns the function stays unset, as it also does when keys were not asked for
    // or no table was found.
    if (!keyColumns.isEmpty())
        request.keyValues = [grid, keyColumns](int row) {
            QStringList values;
            for (int c : keyColumns)
                values << grid->GetCell(c, row).trimmed();
            return values;
        };
    SetBusyCursor(true);
    const TColumnSaveResult result = SaveColumnToFolder(request);
    SetBusyCursor(false);
    ShowStatusMessage(QString());
    // An error does not mean that nothing was saved: the failed rows are listed, and the count of
    // written ones is still returned.
    if (!result.error.isEmpty()) {
        QStringList rows;
        for (int row : result.failedRows)
            rows << QString::number(row);
        ShowError(result.error
                  + (rows.isEmpty() ? QString() : QStringLiteral("\r\nRows not saved: ") + rows.join(QStringLiteral(", "))));
    }
    // Reported apart from errors, since a cut value is no failure of the save but gives a file
    // with part of the data.
    if (!result.cutRows.isEmpty())
        ShowInfo(result.CutText(request.sqlType));
    return result.written;
}

// ---------------------------------------------------------------------------
// Zoom

void TfrmWork::Zoom2Click()
{
    TVirtualStringGrid *grid = GetActiveVirtualGrid();
    if (!grid || !grid->currentIndex().isValid())
        return;
    // The view's index is turned into grid coordinates, as in the mouse handling.
    const int column = grid->currentIndex().column() + 1;
    const int row = grid->currentIndex().row() + 1;
    ShowZoomWindow(grid->GetCell(column, row), SqlTypeOfHeaderCell(grid->GetCell(column, 0)),
                   grid->GridModel()->IsCut(column, row));
}

void TfrmWork::ShowZoomWindow(const QString &value, int sqlType, bool cut)
{
    auto *zoom = new TfrmZoom(window());
    // No pointer to the window is kept, so it deletes itself when closed. Several can be open at
    // the same time.
    zoom->setAttribute(Qt::WA_DeleteOnClose);
    zoom->opener = openFileHook;
    zoom->ShowText(value, sqlType, cut);
    zoom->show();
}

// ---------------------------------------------------------------------------
// Drill-down

void TfrmWork::DrillDown(TVirtualStringGrid *grid, int column, int row, int target)
{
    if (!grid)
        return;
    DrillDownTo(grid->GridModel()->HeaderObject(column), grid->GetCell(column, row),
                grid->GridModel()->IsNull(column, row), target);
}

// Runs the query behind a drill-down and shows its rows. The target is -1 for the parent table and
// otherwise the index of a child table. False means nothing was shown or the query failed.
bool TfrmWork::DrillDownTo(const TResultGridObject *object, const QString &value, bool isNull, int target)
{
    TDirectDB *db = connection.get();
    if (!db || !db->connected)
        return false;
    if (db->IsBusy() || m_running) {
        ShowError(TDirectDB::BusyText());
        return false;
    }
    // NULL leads nowhere: no row equals it.
    if (!object || isNull)
        return false;
    const QString query = object->BuildDrillDownQuery(target, db);
    if (query.isEmpty())
        return false;
    SetBusyCursor(true);
    // The query exists in two forms: the first takes the value as a bound parameter and is the one
    // that is run, the second has the value written into it and serves for display.
    const bool shown =
        ShowDrillDownResult(query, value, object->columnSqlType, object->BuildDrillDownQuery(target, value, db));
    SetBusyCursor(false);
    return shown;
}

// Lets the user choose where to go, and calls back with the target. With one target there is no
// menu and the callback runs at once; with several it runs later, or not at all if the menu is
// dismissed.
void TfrmWork::OfferDrillDown(const TResultGridObject &object, const QPoint &globalPos,
                              const std::function<void(int target)> &run)
{
    const int targets = object.GetDrillDownTargetCount();
    if (targets == 0)
        return;
    if (targets == 1) {
        // The single target is either the parent, -1, or the first child, 0.
        run(object.HasParentKey() ? -1 : 0);
        return;
    }
    // The menu is created once and found again by name, so repeated clicks do not pile up menus in
    // the window.
    auto *menu = findChild<QMenu *>(QStringLiteral("ppmDrillDown"));
    if (!menu) {
        menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("ppmDrillDown"));
    }
    // Clearing deletes the old entries with their connections, so an earlier callback cannot be
    // triggered again.
    menu->clear();
    const auto addEntry = [&](const QString &caption, int tag) {
        QAction *action = menu->addAction(caption);
        action->setProperty("Tag", tag);
        // The callback and the tag are copied, because the menu is still open after this method
        // has returned and its references have ended.
        connect(action, &QAction::triggered, this, [run, tag] { run(tag); });
    };
    if (object.HasParentKey())
        addEntry(object.GetParentTable(), -1);
    for (int n = 0; n < object.GetChildCount(); ++n)
        addEntry(object.GetChildTable(n), n);
    menu->popup(globalPos);
}

// Checks the connection, runs the query with the bound value into a new result tab, then fits,
// marks and shows that tab. In the Catalog tab the rows go to that tab's own window instead.
bool TfrmWork::ShowDrillDownResult(const QString &query, const QString &value, int sqlType, const QString &shownQuery)
{
    TDirectDB *db = connection.get();
    if (!db || !db->connected)
        return false;
    if (db->IsBusy() || m_running) {
        ShowError(TDirectDB::BusyText());
        return false;
    }
    const TSelectShape shape = AnalyseSelect(shownQuery);
    const QString title =
        QStringLiteral("Displaying associated records from ") + shape.fromClause + QStringLiteral(" table");
    // Browsing in the Catalog tab: the rows go into the floating window.
    if (CurrentTab() == Tab::Catalog)
        return CatalogTab()->ShowCatalogDrillDownResult(query, value, sqlType, title);
    TNewlyAddedResultControls controls;
    TVirtualStringGrid *grid = nullptr;
    try {
        grid = m_resultDisplay->AddResultTab(QString(), controls);
    } catch (const std::exception &e) {
        ShowError(QString::fromUtf8(e.what()));
        return false;
    }
    bool ok = false;
    int rows = 0;
    try {
        TPreparedQuery prepared(db);
        // A count of zero or less means no usable setting, and 100 rows are fetched at most.
        const int limit = GlobalBrowseCount > 0 ? GlobalBrowseCount : 100;
        const qint64 written = prepared.RunBoundIntoGrid(
            query, value, qint16(sqlType), grid, limit, FormValueLimit, [](const QString &name, int type, SQLULEN size) {
                // The size is limited before it is converted, since the driver's unsigned value
                // can be larger than an int holds.
                return MakeHeaderCell(name, type, int(std::min<SQLULEN>(size, MaxHeaderDisplaySize)));
            });
        // A negative count means failure; 0 is a successful query without rows.
        ok = written >= 0;
        if (!ok) {
            ShowError(prepared.GetLastError());
        } else {
            rows = int(written);
            // The later steps, such as row editing and the form view, read the statement from this
            // cell, so it gets the readable form with the value in it.
            grid->SetCell(0, 0, MakeStatementCell(shownQuery));
            // The header counts as a row: 25 records need 26 rows. Without records the count is
            // kept at 2, which leaves one empty data row.
            grid->SetRowCount(std::max(rows + 1, 2));
        }
    } catch (const std::exception &e) {
        ShowError(QString::fromUtf8(e.what()));
        ok = false;
    }
    // The tab is shown and finished even after a failed query; the return value tells the caller
    // how it went.
    grid->show();
    FitColumnWidths(grid);
    if (IsSingleTableSelect(shownQuery)) {
        QWidget *sheet = grid->parentWidget();
        sheet->setProperty("ImageIndex", 26);
        if (!TabrixConfiguration::Instance()->GetHideResultsTip())
            activeResultPages->setTabToolTip(activeResultPages->indexOf(sheet),
                                             QStringLiteral("Result set is editable. Double click a row to modify data"));
    }
    PrepareResultGrid(grid);
    activeResultPages->setCurrentWidget(grid->parentWidget());
    if (frmUserHints) {
        frmUserHints->SetHintText(title + QStringLiteral("\r\n\r\nQuery:\r\n") + shownQuery);
        frmUserHints->HighlightWord(shape.fromClause, false, false, Qt::red, 0);
        frmUserHints->HighlightWord(QStringLiteral("Query:"), true, true, Qt::blue, 0);
        const QPoint at = grid->mapToGlobal(QPoint(0, 0));
        // In the integrated layout the hint goes above the grid's top edge, otherwise below it,
        // 160 pixels away in both cases.
        frmUserHints->move(at.x() + 50, integratedLayout ? at.y() - 160 : at.y() + 160);
        frmUserHints->ShowFor(3500);
    }
    grid->setFocus();
    return ok;
}
