#pragma once
#include "design/newtablescript.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QMenu;
class QStatusBar;
class QTableWidget;
class QToolButton;
class QsciScintilla;
class TDBPlugin;
class TDirectDB;

// "New Table": a table name, one grid row per column (field name, data type
// from the driver's type list, size or precision and scale, default, null
// choice) and the CREATE TABLE script kept up to date below, editable by
// hand. "Create table" runs the script; the dialog then starts over. Opened
// from a diagram, it tells the diagram each new table by message 3031 (lParam
// a TTableNameMessage, valid during the send). Posts itself 3032 (rebuild the
// script) and 3035 (make cell: wParam column, lParam row) so that they act
// after the grid has handled the key or the selection.
class TfrmNewTable : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmNewTable(QWidget *owner = nullptr);
    ~TfrmNewTable() override;

    // Shows the dialog modally on `connection`; true when at least one table
    // was created. `diagram` (none from a query window) hears of each table.
    bool Execute(TDirectDB *connection, TDBPlugin *plugin, QObject *diagram);
    // Prepares the dialog as Execute does, without showing it (tests and
    // Execute itself); false when the connection is busy.
    bool Prepare(TDirectDB *connection, TDBPlugin *plugin, QObject *diagram);

    void FillTypeList();
    void ResetGrid();
    void BuildScript();
    void SetStatusText(const QString &text);
    bool ScriptComplete() const { return m_scriptComplete; }
    bool TableCreated() const { return m_tableCreated; }

    void btnCreateTableClick();
    void btnCopyToClipboardClick();
    void DeleteRow1Click();
    void Startover1Click();
    void Executescript1Click() { btnCreateTableClick(); }
    void cmbDataTypesExit();
    void cmbNullExit();
    // The entry a list's text names (its own spelling), else the text as typed.
    static QString ListChoice(const QComboBox *list);
    // The grid's rows as the script builder takes them.
    QList<TNewTableRow> Rows() const;

    QToolButton *btnClose = nullptr;
    QToolButton *btnCreateTable = nullptr;
    QToolButton *btnCopyToClipboard = nullptr;
    QLineEdit *txtTableName = nullptr;
    QTableWidget *grdMain = nullptr;
    QMenu *ppmMain = nullptr;
    QsciScintilla *txtMain = nullptr;
    QComboBox *cmbDataTypes = nullptr;
    QComboBox *cmbNull = nullptr;
    QStatusBar *stBar = nullptr;

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void grdMainSelectCell(int row, int column, int previousRow, int previousColumn);
    void placeOver(QComboBox *list, int row, int column);
    void hideLists();
    QString cell(int row, int column) const;
    void setCell(int row, int column, const QString &text);
    void goToCell(int row, int column);
    void applyWidths();
    void addRow();

    TDirectDB *m_connection = nullptr;
    TDBPlugin *m_plugin = nullptr;
    QObject *m_diagram = nullptr;
    bool m_tableCreated = false;
    bool m_scriptComplete = false;
    bool m_selecting = false;
    bool m_leavingList = false;
    QString m_nullTyped; // the letters typed into the Null list since it was placed
};
