#pragma once
#include "catalog/browsefilterdialog.h"

#include <QDialog>
#include <QStringList>

class QPushButton;
class QTableWidget;
class QsciScintilla;
class TDBTable;
class TDirectDB;
struct TDBTableHolder;

// "Browse data filter": criteria for the rows a table's browse shows, laid
// out sideways (one criterion per grid column 1 to 4: field name, operator,
// values), turned into a WHERE clause in an editable pane.
class TfrmBDFilter : public QDialog, public TBrowseFilterDialog
{
    Q_OBJECT
public:
    TfrmBDFilter(QWidget *owner, TDirectDB *connection);

    // Shows the dialog for the table; true when closed with OK. Cancel leaves
    // the criteria and the pane as they were before the showing.
    bool Execute(TDBTableHolder *holder);
    // The pane's text when `qualifiedTable` names the table last shown; else
    // the dialog is reset and the text is empty.
    QString GetWhereClause(const QString &qualifiedTable);
    void ResetGrid();
    void ShowWhereClause();
    // The operators offered for the column named in row 0 of a criterion.
    QStringList FillOperatorList(int column);
    // The names offered in row 0: a blank, then the table's columns.
    QStringList FieldNameList() const;

    // The filter dialog kept by a table, made on first use.
    static TfrmBDFilter *ForTable(TDBTable *table, TDirectDB *connection);
    // Shows the table's filter and gives the clause its browse appends (after
    // a blank): the pane's text when it starts with "where", else nothing.
    static QString ApplyFilter(TDBTable *table, TDirectDB *connection, bool *accepted = nullptr);

    QTableWidget *grdMain = nullptr;
    QsciScintilla *txtMain = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *Button1 = nullptr;

private:
    void OnCellChanged(int row, int column);
    QString TableText(const TDBTableHolder *holder) const;

    TDBTableHolder *m_holder = nullptr; // not owned
    TDirectDB *m_db = nullptr;          // not owned
    bool m_updating = false;
};
