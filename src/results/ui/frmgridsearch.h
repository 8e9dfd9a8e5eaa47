#pragma once
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTableView;

// "Search": finds a text in the cells of a grid and moves the grid's current
// cell to the next match, down or up from the current row. One window serves
// every grid; it stays on top while the user keeps pressing Find.
class TfrmGridSearch : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmGridSearch(QWidget *parent = nullptr);
    // The one window (created on first use).
    static TfrmGridSearch *Instance();

    // Binds the window to the grid, lists its columns (unchecked) and shows it.
    void ShowForGrid(QTableView *grid);
    // Moves to the next match; false (current cell unchanged) when none.
    bool FindNextInGrid();
    // "&Find": the search, or "No more occurrences found".
    void btnFindClick();
    // Enter in the text box: the text joins the history (20 newest), then Find.
    void cmbSearchEnter();

    QComboBox *cmbSearch = nullptr;
    QListWidget *lstMain = nullptr;
    QRadioButton *rdbUp = nullptr;
    QRadioButton *rdbDown = nullptr;
    QCheckBox *chkSearchAllCols = nullptr;
    QCheckBox *chkCaseSensitive = nullptr;
    QCheckBox *chkExactMatch = nullptr;
    QPushButton *btnFind = nullptr;
    QPushButton *btnClose = nullptr;

private:
    QPointer<QTableView> m_grid;
    bool m_placed = false;
};
