// The result area's grid sort: a header double click sorts a result grid on
// a thread of its own while the window stays usable.
#include "results/ui/resultarea.h"

#include "app/msgbox.h"
#include "results/resultgridobject.h"
#include "results/ui/virtualstringgrid.h"

#include <QHeaderView>
#include <QTimer>

// ---------------------------------------------------------------------------
// Sorting a result grid

void TResultArea::StartGridSort(TVirtualStringGrid *grid, int column)
{
    TVirtualGridModel *model = grid->GridModel();
    if (model->IsFilling()) {
        ShowInfo(QStringLiteral("The result is still being fetched. Sort it when all rows are in."));
        return;
    }
    if (m_sortGrid)
        return; // one sort at a time: the status bar shows the running one
    if (m_host->IsRunning()) {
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
        if (object->sortKind == -1)
            object->sortKind = IsNumericColumn(grid, column) ? 1 : 0;
        newState = object->sortState == 1 ? 2 : 1;
        numeric = object->sortKind == 1;
        ascending = newState == 1;
    }
    if (!model->StartSort(column, numeric, ascending)) {
        ShowError(QStringLiteral("The rows could not be sorted: ") + model->StoreFullReason());
        return;
    }
    m_sortGrid = grid;
    m_sortObject = object;
    m_sortNewState = newState;
    m_sortConnections << connect(model, &TVirtualGridModel::SortEnded, this,
                                 [this](TVirtualGridModel::SortOutcome outcome) {
                                     TVirtualStringGrid *sorted = m_sortGrid;
                                     EndGridSortState(outcome == TVirtualGridModel::SortOutcome::Sorted);
                                     if (outcome == TVirtualGridModel::SortOutcome::Failed && sorted)
                                         ShowError(QStringLiteral("The rows could not be sorted: ")
                                                   + sorted->StoreFullReason());
                                 });
    // A grid stops its sort as it goes (SortEnded above); this is the
    // safety net for a grid that went without telling.
    m_sortConnections << connect(grid, &QObject::destroyed, this, [this] {
        m_sortGrid = nullptr;
        EndGridSortState(false);
    });

    // No run, page change or new page while the grid is sorted; Stop stops the sort.
    m_sortDisabled.clear();
    for (QWidget *control : m_host->RunControls()) {
        m_sortDisabled << qMakePair(QPointer<QWidget>(control), control->isEnabled());
        control->setEnabled(false);
    }
    QWidget *stop = m_host->StopControl();
    m_sortDisabled << qMakePair(QPointer<QWidget>(stop), stop->isEnabled());
    stop->setEnabled(true);
    m_host->SetMainMenuRunning(true);
    grid->viewport()->setCursor(Qt::BusyCursor);
    grid->horizontalHeader()->viewport()->setCursor(Qt::BusyCursor);
    m_sortPanelText = m_host->StatusPanelText(4);
    if (!m_sortProgressTimer) {
        m_sortProgressTimer = new QTimer(this);
        m_sortProgressTimer->setInterval(100);
        connect(m_sortProgressTimer, &QTimer::timeout, this, &TResultArea::ShowGridSortProgress);
    }
    m_sortProgressTimer->start();
    ShowGridSortProgress();
}

TVirtualStringGrid *TResultArea::SortingGrid() const
{
    return m_sortGrid;
}

void TResultArea::ShowGridSortProgress()
{
    if (!m_sortGrid)
        return;
    m_host->SetStatusPanelText(4, QStringLiteral("Sorting rows. ") + QString::number(m_sortGrid->GridModel()->SortPercent())
                              + QStringLiteral(" % done. Press Escape to stop."));
}

void TResultArea::StopGridSort()
{
    if (m_sortGrid)
        m_sortGrid->GridModel()->StopSort(); // reports Stopped: EndGridSortState
    else
        EndGridSortState(false);
}

void TResultArea::EndGridSortState(bool sorted)
{
    for (const QMetaObject::Connection &c : std::as_const(m_sortConnections))
        disconnect(c);
    m_sortConnections.clear();
    if (m_sortProgressTimer)
        m_sortProgressTimer->stop();
    TVirtualStringGrid *grid = m_sortGrid;
    const bool wasSorting = grid || !m_sortDisabled.isEmpty();
    m_sortGrid = nullptr;
    if (grid && sorted) {
        TVirtualGridModel *model = grid->GridModel();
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
    if (!wasSorting)
        return;
    for (const auto &[control, enabled] : std::as_const(m_sortDisabled))
        if (control)
            control->setEnabled(enabled);
    m_sortDisabled.clear();
    m_host->SetMainMenuRunning(m_host->IsRunning());
    m_host->SetStatusPanelText(4, m_sortPanelText);
}

bool TResultArea::GridSortHolds(TVirtualStringGrid *grid)
{
    if (!grid || !grid->GridModel()->IsSorting())
        return false;
    ShowInfo(QStringLiteral("The rows are being sorted. Change them when the sort has ended, or press Escape to "
                            "stop it."));
    return true;
}

