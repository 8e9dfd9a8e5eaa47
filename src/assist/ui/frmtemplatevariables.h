#pragma once
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QTableWidget;

// The borderless pick list of code templates and $ variables: a two-column
// grid under which "Click to select an item" stands. It is a popup window
// placed relative to an editor; a click outside it closes it. A click on a
// row keeps the row's first cell and closes the list; when a window to
// notify was given, message 3046 (the request kind, the row) is posted to it.
class TfrmTemplateVariables : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmTemplateVariables(QWidget *owner = nullptr);

    QTableWidget *grdMain = nullptr;
    QLabel *lblHint = nullptr;

    // Empties every cell; no rows are left.
    void ClearList();
    // Sets the number of rows (new rows are empty) and one row's two cells.
    void SetRowCount(int rows);
    void SetRow(int row, const QString &first, const QString &second);
    int RowCount() const;
    QString CellText(int row, int column) const;

    // Shows the list with its top-left corner at the screen point (x, y) and
    // remembers whom to notify of a pick, and with which request kind.
    void ShowAt(QObject *notify, int kind, int x, int y);
    // Shows the list and waits for a pick: the first cell of the row clicked,
    // empty when the list was closed without one.
    QString PickModal();
    // The text of the last picked row.
    QString PickedText() const { return m_picked; }

    // A click on a row.
    void grdMainClick(int row);

protected:
    void hideEvent(QHideEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QString m_picked;
    QPointer<QObject> m_notify;
    int m_kind = 0;
    bool m_waiting = false;
};

// The application-wide list of the nine variables (the template editor's
// Insert Variable), and the main window's list of templates.
extern QPointer<TfrmTemplateVariables> frmTemplateVariables;
extern QPointer<TfrmTemplateVariables> frmTemplateList;
