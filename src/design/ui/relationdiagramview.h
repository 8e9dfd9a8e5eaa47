#pragma once
#include "design/relationdiagram.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class QToolButton;
class TDBPlugin;
class TDBTableCollection;
class TDirectDB;

// The drawing surface of a relationship diagram: paints the diagram through
// a QPainter transform from logical units (1000 per inch at zoom 1) to
// pixels, and turns the mouse into the diagram's logical points.
class TRelationCanvas : public QWidget
{
    Q_OBJECT
public:
    explicit TRelationCanvas(QWidget *parent = nullptr);

    TRelationDiagram *diagram = nullptr;
    QColor background = QColor(192, 220, 192);  // money green

    // Logical units per pixel at zoom 1.
    double UnitsPerPixel() const;
    // Logical size of the visible area at the current zoom.
    QSize LogicalSize() const;
    QPoint ToLogical(const QPoint &device) const;
    TTextMeasure Measure() const;
    // The whole picture as an image of the canvas's size.
    QImage Render() const;

signals:
    void recentreRequested(TDBTable *table);
    void statusText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void Paint(QPainter &p) const;
    double Scale() const;
};

// The relationship diagram panel of a query window's Catalog tab: the tool
// buttons, the canvas and its pop-up menu, around a diagram of the window's
// selected table.
class TRelationDiagramView : public QWidget
{
    Q_OBJECT
public:
    TRelationDiagramView(QWidget *parent = nullptr);

    // What the panel works on; the tables and connection outlive it.
    void SetContext(TDirectDB *db, TDBPlugin *plugin, TDBTableCollection *tables);
    // Builds the diagram around `table`.
    void LayoutFor(TDBTable *table);
    void Redraw();
    void ZoomIn();
    void ZoomOut();
    void CopyToClipboard();
    void AddRelation();
    void DeleteRelation();
    TRelationDiagram &Diagram() { return m_diagram; }
    TRelationCanvas *Canvas() const { return m_canvas; }
    QString StatusText() const { return m_status; }

    // The "New Local Relationship" question; replaced by tests.
    std::function<bool(TDBTableCollection *, TDirectDB *, TNewRelationDataHolder *)> askNewRelation;
    // Called after the local model changed (the catalog cache is then written).
    std::function<void()> catalogChanged;

private:
    void SetStatus(const QString &text);

    TRelationDiagram m_diagram;
    TRelationCanvas *m_canvas;
    QMenu *m_menu;
    TDirectDB *m_db = nullptr;
    TDBPlugin *m_plugin = nullptr;
    TDBTableCollection *m_tables = nullptr;
    QString m_status;
};
