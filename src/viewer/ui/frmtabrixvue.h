#pragma once
#include <QList>
#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QPlainTextEdit;
class QPrinter;
class QStatusBar;
class QTabWidget;
class TDirectDB;
class TExeGen;
class TVirtualStringGrid;
struct TExeHeader;

// The report viewer's window: a Messages tab with the report's header and one
// tab per stored grid, the grids either as stored or refreshed over ODBC.
// The report is read from the program's own file (reportgrids::ReportFile)
// when the window is first shown and again on "Refresh Data".
class TfrmTabrixvue : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfrmTabrixvue(const QStringList &arguments, QWidget *parent = nullptr);
    ~TfrmTabrixvue() override;

    // ---- controls ---------------------------------------------------------
    QTabWidget *pgcActiveAnswer = nullptr;
    QWidget *tbMessages = nullptr;
    QPlainTextEdit *txtMessages = nullptr;
    QStatusBar *stbMain = nullptr;
    QMenu *ppmResultsGrid = nullptr;
    QAction *Print1 = nullptr;
    QAction *PrintSetup1 = nullptr;
    QAction *Exit1 = nullptr;
    QAction *mnuDebug = nullptr;
    QAction *Copy1 = nullptr;
    QAction *Copyentirerow2 = nullptr;
    QAction *Copyentirecolumn2 = nullptr;
    QAction *Copyentiregrid2 = nullptr;
    QAction *Search2 = nullptr;
    QAction *Refresh1 = nullptr;
    QAction *About1 = nullptr;
    QAction *Resizecolumnstofittext1 = nullptr;
    QAction *Search1 = nullptr;
    QAction *DisplaySQL1 = nullptr;
    QAction *Displayallcolumns1 = nullptr;
    QAction *Copytoclipboard1 = nullptr;
    QAction *Copyentirerow1 = nullptr;
    QAction *Copyentirecolumn1 = nullptr;
    QAction *Copyentiregrid1 = nullptr;
    QAction *Zoom1 = nullptr;
    QAction *Print2 = nullptr;

    // ---- state ------------------------------------------------------------
    bool devMode = false;
    QString gridFontName = QStringLiteral("Arial");
    int gridFontSize = 10;
    // The report's connection string once a refresh from the database began.
    QString connectionString;
    QList<TVirtualStringGrid *> gridList;

    // ---- loading ----------------------------------------------------------
    void LoadReport();
    void ShowStoredGrids(const TExeHeader &header, TExeGen &reader);
    void RefreshGridsFromDatabase(const TExeHeader &header, TExeGen &reader);
    TVirtualStringGrid *AddResultTab(const QString &caption);
    void CreateHeaderCellObjects(TVirtualStringGrid *grid);
    void CleanHeaderCells(TVirtualStringGrid *grid);
    void AutoSizeColumns(TVirtualStringGrid *grid);
    void ClearResultTabs();
    void Refresh1Click();
    void mnuDebugClick();
    void About1Click();
    void SetStatusText(const QString &text);

    // ---- grids and commands -------------------------------------------------
    TVirtualStringGrid *ActiveGrid() const;
    // Grid coordinates: row 0 the header row, column 0 the row numbers.
    void GridDblClick(TVirtualStringGrid *grid, int column, int row);
    void GridMouseUp(TVirtualStringGrid *grid, int column, int row, const QPoint &posInCell);
    void GridHeaderMouseUp(TVirtualStringGrid *grid, int column, const QPoint &posInSection);
    bool IsNumericColumn(TVirtualStringGrid *grid, int column);
    void CopySelection(TVirtualStringGrid *grid);
    void CopyEntireRow();
    void CopyEntireColumn();
    void CopyEntireGrid();
    void Copy1Click();
    void Print1Click();
    void PrintGrid(TVirtualStringGrid *grid, const QString &statement);
    void PrintSetup1Click();
    void Search2Click();
    void Zoom1Click();
    void ppmResultsGridPopup();
    void Displayallcolumns1Click();
    void DisplaySQL1Click();
    void Resizecolumnstofittext1Click();
    QPrinter &Printer();

    // Shows a long value in a zoom window of its own.
    void ShowZoom(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void BuildMenus();
    // The connection of a dynamic report; asks once through the login dialog
    // when the stored string fails and holds no password. Null when none.
    std::unique_ptr<TDirectDB> ConnectForRefresh(const QString &stored);
    void AddQueryLines(int grid, const QString &statement);
    // Selects the current cell's row (or column) of the active grid and copies it.
    void CopyCurrentLine(bool row);

    QStringList m_arguments;
    bool m_shown = false;
    std::unique_ptr<QPrinter> m_printer;
};
