/*
 * Drives one tool window that searches the cells of whichever table view it was last bound to.
 * ShowForGrid stores the view and rebuilds the column list; each Find then reads the text and
 * options afresh and walks the rows outward from the view's current cell, so no search position is
 * kept here. A hit becomes the new current cell, which is what lets the next Find continue beyond
 * it. Grid rows and columns count from 1, with row 0 as the header, while the model counts from 0.
 */
#include "results/ui/frmgridsearch.h"

#include "app/msgbox.h"
#include "app/ui/screenplacement.h"
#include "results/ui/gridcells.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

#include <stdexcept>

namespace {
constexpr int HistoryLimit = 20;
// Reads null again once the window has been destroyed, so Instance then builds a new one instead
// of returning a dangling pointer.
QPointer<TfrmGridSearch> sharedSearch;
} // namespace

TfrmGridSearch *TfrmGridSearch::Instance()
{
    if (!sharedSearch)
        sharedSearch = new TfrmGridSearch;
    return sharedSearch;
}

TfrmGridSearch::TfrmGridSearch(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmGridSearch"));
    setWindowTitle(QStringLiteral("Search"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Text to find"), this));
    cmbSearch = new QComboBox(this);
    cmbSearch->setObjectName(QStringLiteral("cmbSearch"));
    cmbSearch->setEditable(true);
    // Keeps the combo box from adding the text on Enter by itself; cmbSearchEnter alone decides
    // what joins the history, where, and how many entries stay.
    cmbSearch->setInsertPolicy(QComboBox::NoInsert);
    connect(cmbSearch->lineEdit(), &QLineEdit::returnPressed, this, &TfrmGridSearch::cmbSearchEnter);
    layout->addWidget(cmbSearch);
    layout->addWidget(new QLabel(QStringLiteral("Columns to search in:"), this));
    lstMain = new QListWidget(this);
    lstMain->setObjectName(QStringLiteral("lstMain"));
    layout->addWidget(lstMain, 1);
    auto *row = new QHBoxLayout;
    auto *direction = new QGroupBox(QStringLiteral("Direction"), this);
    auto *dirLayout = new QVBoxLayout(direction);
    rdbUp = new QRadioButton(QStringLiteral("&Up"), direction);
    rdbUp->setObjectName(QStringLiteral("rdbUp"));
    rdbDown = new QRadioButton(QStringLiteral("&Down"), direction);
    rdbDown->setObjectName(QStringLiteral("rdbDown"));
    rdbDown->setChecked(true);
    dirLayout->addWidget(rdbUp);
    dirLayout->addWidget(rdbDown);
    auto *options = new QGroupBox(QStringLiteral("Options"), this);
    auto *optLayout = new QVBoxLayout(options);
    chkSearchAllCols = new QCheckBox(QStringLiteral("Search in ALL columns"), options);
    chkSearchAllCols->setObjectName(QStringLiteral("chkSearchAllCols"));
    chkCaseSensitive = new QCheckBox(QStringLiteral("Case sensitive"), options);
    chkCaseSensitive->setObjectName(QStringLiteral("chkCaseSensitive"));
    chkExactMatch = new QCheckBox(QStringLiteral("Exact Match"), options);
    chkExactMatch->setObjectName(QStringLiteral("chkExactMatch"));
    optLayout->addWidget(chkSearchAllCols);
    optLayout->addWidget(chkCaseSensitive);
    optLayout->addWidget(chkExactMatch);
    // Disabling the list leaves its check marks in place, so the earlier choice counts again once
    // this box is cleared.
    connect(chkSearchAllCols, &QCheckBox::toggled, lstMain, &QWidget::setDisabled);
    row->addWidget(direction);
    row->addWidget(options);
    layout->addLayout(row);
    auto *buttons = new QHBoxLayout;
    btnFind = new QPushButton(QStringLiteral("&Find"), this);
    btnFind->setObjectName(QStringLiteral("btnFind"));
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnFind, &QPushButton::clicked, this, &TfrmGridSearch::btnFindClick);
    // Close only hides the window, so its history and options are still there at the next
    // ShowForGrid.
    connect(btnClose, &QPushButton::clicked, this, &QWidget::hide);
    buttons->addStretch(1);
    buttons->addWidget(btnFind);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    resize(360, 420);
}

void TfrmGridSearch::ShowForGrid(QTableView *grid)
{
    m_grid = grid;
    lstMain->clear();
    if (grid && grid->model()) {
        // Column names come from the header; the grid's cells are not touched.
        const int columns = grid->model()->columnCount();
        // c is the grid's column number, one more than the model's column.
        for (int c = 1; c <= columns; ++c) {
            // A header cell that cannot be read leaves the name empty; the model's own header text
            // is tried next, and a third column without either is listed as "Col 3".
            QString name;
            try {
                name = GetGridCellText(grid, c, 0, true);
            } catch (const std::exception &) {
            }
            if (name.isEmpty())
                name = grid->model()->headerData(c - 1, Qt::Horizontal).toString();
            auto *item = new QListWidgetItem(name.isEmpty() ? QStringLiteral("Col ") + QString::number(c) : name, lstMain);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            // The search takes the column number from here, so captions may repeat or be made up
            // without leading it to the wrong column.
            item->setData(Qt::UserRole, c);
        }
    }
    // First shown centred; later where the user left it, inside the screen.
    PlaceOnScreen(this, !m_placed);
    m_placed = true;
    show();
    raise();
}

bool TfrmGridSearch::FindNextInGrid()
{
    // The view may be gone since ShowForGrid; the pointer then reads null and the search ends as
    // if nothing was found.
    QTableView *grid = m_grid;
    if (!grid || !grid->model())
        return false;
    const bool caseSensitive = chkCaseSensitive->isChecked();
    const bool exact = chkExactMatch->isChecked();
    QString wanted = cmbSearch->currentText();
    if (!caseSensitive)
        wanted = wanted.toLower();
    QList<int> columns;
    for (int i = 0; i < lstMain->count(); ++i)
        if (chkSearchAllCols->isChecked() || lstMain->item(i)->checkState() == Qt::Checked)
            columns << lstMain->item(i)->data(Qt::UserRole).toInt();
    if (columns.isEmpty())
        return false;
    const int rows = grid->model()->rowCount(); // data rows; the header is no row of the view
    const bool up = rdbUp->isChecked();
    const QModelIndex current = grid->currentIndex();
    // Without a current cell this is 0: a downward search starts at row 1, and an upward one ends
    // at once.
    const int currentRow = current.isValid() ? current.row() + 1 : 0;
    // The current row itself is not tested: from row 5 the search begins at row 6 going down and
    // at row 4 going up. Within a row the columns are tried in list order.
    for (int row = up ? currentRow - 1 : currentRow + 1; row >= 1 && row <= rows; row += up ? -1 : 1) {
        for (int column : columns) {
            QString text;
            try {
                text = GetGridCellText(grid, column, row);
            } catch (const std::exception &) {
                // One unreadable cell is passed over and does not end the search.
                continue;
            }
            if (!caseSensitive)
                text = text.toLower();
            // An empty text is contained in every string, so it is ruled out for partial matching;
            // with Exact Match it finds empty cells.
            const bool match = exact ? text == wanted : (!wanted.isEmpty() && text.contains(wanted));
            if (match) {
                // Back to the model's counting: grid row 1, column 1 is index (0, 0).
                grid->setCurrentIndex(grid->model()->index(row - 1, column - 1));
                grid->scrollTo(grid->currentIndex());
                return true;
            }
        }
    }
    return false;
}

void TfrmGridSearch::btnFindClick()
{
    if (!FindNextInGrid())
        ShowInfo(QStringLiteral("No more occurrences found"));
}

void TfrmGridSearch::cmbSearchEnter()
{
    const QString text = cmbSearch->currentText();
    bool known = false;
    // Case is ignored here whatever the search option says: "Abc" is not added when "abc" is
    // listed, and a known text keeps its place in the list.
    for (int i = 0; i < cmbSearch->count(); ++i)
        if (cmbSearch->itemText(i).compare(text, Qt::CaseInsensitive) == 0)
            known = true;
    if (!known) {
        // New texts enter at the front and the surplus leaves at the end, so a 21st text pushes
        // out the one added longest ago.
        cmbSearch->insertItem(0, text);
        while (cmbSearch->count() > HistoryLimit)
            cmbSearch->removeItem(cmbSearch->count() - 1);
        // Selected after the trimming, because removing the current entry can change the edit
        // field, whose text the search reads next.
        cmbSearch->setCurrentIndex(0);
    }
    btnFindClick();
}
