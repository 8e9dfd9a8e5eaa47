#pragma once
#include "design/erdiagram.h"

#include <QAbstractScrollArea>
#include <QDialog>
#include <QImage>

class QAction;
class QColorDialog;
class QFileDialog;
class QLabel;
class QMenu;
class QPrinter;
class QTimer;
class QToolButton;
class TDBPlugin;
class TDirectDB;
class TfrmERDiagram;

// The diagram's scroll area: paints the visible part through an off-screen
// image and hands the mouse to the window.
class TDiagramScrollArea : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit TDiagramScrollArea(TfrmERDiagram *window);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    TfrmERDiagram *m_window;
};

// The entity-relationship diagram window over a query window's connection.
// Message 3031 (lParam a TTableNameMessage) adds a table box.
class TfrmERDiagram : public QDialog
{
    Q_OBJECT
public:
    TfrmERDiagram(QWidget *owner, TDBPlugin *plugin, TDirectDB *connection);
    ~TfrmERDiagram() override;

    TERDiagram model;
    QString fileName;
    // A table was created in the database from this window ("Create New Table...").
    bool tablesCreated = false;

    TDiagramScrollArea *scrMain = nullptr;
    QToolButton *btnExit = nullptr, *btnSave = nullptr, *btnOpen = nullptr, *btnPrint = nullptr, *btnCopy = nullptr;
    QToolButton *btnArrow = nullptr, *btnAddTable = nullptr, *btnAddRelation = nullptr, *btnZoomIn = nullptr,
                *btnZoomOut = nullptr, *pnlBackColor = nullptr;
    QLabel *stbPanels[3] = {};
    QTimer *tmrMain = nullptr;
    QMenu *ppmMain = nullptr;
    QAction *SendToBack1 = nullptr, *BringToFront1 = nullptr, *Delete1 = nullptr, *SelectAll1 = nullptr,
            *CreateNewTable1 = nullptr, *GenerateCREATETABLEStatement1 = nullptr, *DROPTableFromDatabase1 = nullptr,
            *mnuShowPKFK = nullptr, *mnuShowDataTypes = nullptr, *mnuShowFieldNamesforRelationships = nullptr,
            *ppmDumpStateToLog = nullptr;

    TDirectDB *Connection() const { return model.connection; }
    QString StatusText(int panel) const;

    // The diagram coordinates of a point of the scroll area, and the visible area.
    QPoint ToDiagram(const QPoint &device) const;
    QRect VisibleArea() const;
    double Scale() const;
    QFont DiagramFont() const;
    // The visible part, as painted on the screen.
    QImage Render() const;
    // The whole diagram from its origin, 10 pixels to spare.
    QImage DiagramImage();

    // `place` of `count` when the table is one of several sent together.
    void AddTableByName(const QString &owner, const QString &name, int place = 0, int count = 0);
    // Whether the diagram differs from what was last saved or opened (a new
    // window: from the empty diagram).
    bool IsModified() const;
    // Closing a changed diagram asks first whether to save it.
    void done(int result) override;
    bool SaveToFile();
    bool SaveAs(const QString &path);
    bool OpenFromFile();
    bool OpenFile(const QString &path);
    bool Reconnect(const QString &dataSource, const QString &user);
    void CopyToClipboard();
    // The print dialog, then the diagram in tiles of one printable page each.
    void Print();
    // The tiles on `printer`, row by row; the number of pages.
    int PrintOn(QPrinter &printer);
    void Zoom(bool in);
    void DeleteSelected(bool confirm);
    void DropSelectedTables();
    void GenerateCreateTableScript();
    void CreateNewTable();
    void AddTableClick();
    void SetAddRelation(bool on);
    void ShowPicker();

    void MousePress(const QPoint &device, bool shift);
    // `held`: whether the left button is down during the move.
    void MouseMove(const QPoint &device, bool held = true);
    void MouseRelease(const QPoint &device);

protected:
    bool event(QEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void SetCaption();
    void SetStatus(int panel, const QString &text);
    bool Busy();
    // Makes `db` the window's own connection. One the window owned before is
    // kept until the window closes: boxes read or added on it still use it.
    void AdoptConnection(TDirectDB *db);
    QByteArray State() const;
    bool m_ownsConnection = false;
    QByteArray m_savedState;
    QList<TDirectDB *> m_retired;
};
