#pragma once
#include <QDialog>
#include <QMdiArea>

#include <memory>

class QCheckBox;
class QComboBox;
class QPainter;
class QTableWidget;
class QTabWidget;
class QTimer;
class QToolButton;
class QsciScintilla;
class TDBTableCollection;
class TDirectDB;
class TfrmPickTables;
class TfrmTable;
class TfrmWizard;
class TQueryBuilder;
class TTextGrid;
struct TQueryTableBox;
struct TRelation;

// The builder's table area: the table boxes, with the relation lines painted
// under them; a click picks a line, a double-click opens its join properties.
class TRelationArea : public QMdiArea
{
    Q_OBJECT
public:
    explicit TRelationArea(TfrmWizard *wizard);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    TfrmWizard *m_wizard;
};

// "SQL Wizard": builds one SELECT statement from table boxes, join lines and
// the criteria, aggregation and group-by grids, and shows it as it changes.
// Handles message 3030 (repaint the lines), 3031 (add the table of the
// TTableNameMessage in lParam) and 3032 (rebuild the statement).
class TfrmWizard : public QDialog
{
    Q_OBJECT
public:
    TfrmWizard(QWidget *owner, TDirectDB *connection);
    ~TfrmWizard() override;

    // Shows the builder modally over the catalog; the statement when it was
    // closed with "Close and paste query", else an empty text.
    QString Execute(TDirectDB *connection, TDBTableCollection *tables);

    TQueryBuilder &Model() { return *m_model; }
    QList<TfrmTable *> Boxes() const { return m_boxes; }
    TfrmPickTables *Picker() const { return m_picker; }

    TfrmTable *AddTable(const QString &owner, const QString &name);
    TRelation *AddRelation(const QPoint &leftPoint, const QPoint &rightPoint, const QString &leftField,
                           const QString &rightField, TQueryTableBox *leftBox, TQueryTableBox *rightBox);
    void CloseBox(TfrmTable *box);
    void RegenerateSql();
    void PaintRelations(QPainter &painter);
    void DrawRelation(QPainter &painter, const TRelation *relation);
    void HitTestRelation(int x, int y);
    void scrTablesDblClick();
    void btnAddTableClick();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void BuildForm();
    void InitGrid(QTableWidget *grid, const TTextGrid &cells, int firstWidth, int otherWidth);
    void ShowGrid(QTableWidget *grid, const TTextGrid &cells);
    void WriteCell(QTableWidget *grid, TTextGrid &cells, int column, int row, const QString &text);
    void PlaceDropDown(QTableWidget *grid, QComboBox *box, int row, int column);
    void FillFieldList(QComboBox *box, QTableWidget *grid, int column);
    void LeaveDropDown(QComboBox *box);
    void grdCriteriaSelectCell(int row, int column);
    void grdAggregateSelectCell(int row, int column);
    void grdGroupBySelectCell(int row, int column);
    void cmbCriteriaClick();
    void cmbAggregateClick();
    void cmbGroupByClick();
    void cmbCriteriaExit();
    void cmbAggregateExit();
    void chkEnableSQL92Click();
    void UpdateAllRelationPoints();

    TDirectDB *m_connection;
    TDBTableCollection *m_tables = nullptr;
    std::unique_ptr<TQueryBuilder> m_model;
    QList<TfrmTable *> m_boxes;
    TfrmPickTables *m_picker = nullptr;
    bool m_started = false;
    // The cell a drop-down was placed over (column, row), -1 when hidden.
    int m_dropColumn = -1;
    int m_dropRow = -1;

    QToolButton *btnClose;
    QToolButton *btnAddTable;
    QCheckBox *chkEnableSQL92;
    QCheckBox *chkShowNative;
    TRelationArea *scrTables;
    QTabWidget *pgMain;
    QTableWidget *grdCriteria;
    QTableWidget *grdAggregate;
    QTableWidget *grdGroupBy;
    QComboBox *cmbCriteria;
    QComboBox *cmbAggregate;
    QComboBox *cmbGroupBy;
    QsciScintilla *txtQuery;
    QTimer *tmrMain;
};
