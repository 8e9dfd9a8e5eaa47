#pragma once
#include <QFrame>
#include <QPointer>

class QLabel;

// A small target shown beside the catalog while a table is dragged out of
// it: a drop sends message 3044 with the target's kind (1 the DataBags
// folder, 2 the desktop) to the window that showed it, and waits for it.
// A frameless child raised over the main window, since not every desktop
// lets a program place windows of its own.
class TfrmDropAcceptor : public QFrame
{
    Q_OBJECT
public:
    explicit TfrmDropAcceptor(QWidget *mainWindow);

    // Shows the target at `screenPoint` for `notify` with its colour, caption and kind.
    void ShowTarget(QObject *notify, const QPoint &screenPoint, const QColor &colour, const QString &caption, int kind);
    void HideTarget();
    int Kind() const { return m_kind; }

    QFrame *pnlBack = nullptr;
    QLabel *lblCaption = nullptr;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QPointer<QObject> m_notify;
    int m_kind = 0;
};
