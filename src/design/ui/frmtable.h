#pragma once
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPointer>

class TfrmTable;
class TfrmWizard;
struct TQueryTableBox;

// The column list of a table box: checkable items; a column dragged onto a
// column of another box makes a relation.
class TColumnList : public QListWidget
{
    Q_OBJECT
public:
    explicit TColumnList(TfrmTable *box);
    // The private MIME type of a dragged column.
    static QString MimeType();
    // Whether a drag carrying `data` may end at `point` (viewport
    // coordinates): a column of another box of the same builder, over an item.
    bool AcceptsDrag(const QMimeData *data, const QPoint &point) const;
    // A drop there: the relation is made and the statement rebuilt; false
    // when the drop is refused.
    bool HandleDrop(const QMimeData *data, const QPoint &point);

protected:
    void startDrag(Qt::DropActions actions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // The list a drag came from, when it is the list of another box of the same builder.
    TColumnList *SourceOf(const QMimeData *data) const;
    TfrmTable *m_box;
};

// One table box in the builder's table area: the table's columns to tick,
// and the ends of the relation lines that reach it.
class TfrmTable : public QMdiSubWindow
{
    Q_OBJECT
public:
    TfrmTable(TfrmWizard *wizard, TQueryTableBox *box);

    TQueryTableBox *Box() const { return m_box; }
    TfrmWizard *Wizard() const { return m_wizard; }
    QListWidget *List() const { return lstMain; }
    // Fills the list from the box's record.
    void LoadColumns();
    // Recomputes this box's end of each of its relations, then repaints.
    void UpdateRelationPoints();
    // Makes a relation from the column dragged out of `source` to the column
    // at `point` (in this list's viewport); false when there is none.
    bool LinkByDrop(TColumnList *source, const QPoint &point);
    // The title height: the distance from the box's top to its list.
    int TitleHeight() const;
    // The centre of a column's item in the table area; false when not listed.
    bool ItemPoint(const QString &column, QPoint *point) const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    TfrmWizard *m_wizard;
    TQueryTableBox *m_box;
    TColumnList *lstMain;
    bool m_loading = false;
};
