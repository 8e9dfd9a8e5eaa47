#pragma once
#include "design/orphans.h"
#include "design/relationdiagram.h"
#include "design/tablerect.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

class QFont;
class QIODevice;
class QPainter;
class TDBPlugin;
class TDirectDB;
class TRelationLineCollection;
struct TPKField;

// The display settings and connection a diagram file starts with.
struct TDiagramFileHeader {
    double version = 3.7;
    quint32 background = 0xE0E0C0;  // 0x00BBGGRR
    QString dataSource;             // the connection key: never a password
    QString user;
    bool showKeyMarks = true;
    bool showDataTypes = false;
    bool showFieldNames = false;
    qint32 zoomStep = 0;
    float zoom = 1.0f;
};

// The entity-relationship diagram: table boxes of one connection, the
// relations the database declares between them and those drawn by hand
// (kept only here), the tables waited for, the selection, zoom, the
// commands on the selection and the ".qer" file. Points are diagram
// coordinates (logical units, the scroll offset already added).
class TERDiagram
{
public:
    TERDiagram(TDirectDB *connection = nullptr, TDBPlugin *plugin = nullptr);
    ~TERDiagram();
    TERDiagram(const TERDiagram &) = delete;
    TERDiagram &operator=(const TERDiagram &) = delete;

    TDirectDB *connection;
    TDBPlugin *plugin;

    // ---- display ----------------------------------------------------------
    quint32 background = 0xE0E0C0;
    bool showKeyMarks = true;
    bool showDataTypes = false;
    bool showFieldNames = false;
    float zoom = 1.0f;
    int zoomStep = 0;
    QPoint hover;
    QRect lastDrawn = QRect(QPoint(50, 50), QPoint(50, 50));
    QPoint extent;  // the largest right and bottom at the last drawing
    // Sizes a box the moment it is added (the window sets its font's).
    TTextMeasure measure;

    TDiagramDrawOptions DrawOptions() const;
    // Shadows, then relations, then boxes, in `font` (logical pixel size).
    void DrawAll(QPainter &painter, const QFont &font);
    // Zoom in or out one step (as the relationship diagram's steps).
    void Zoom(bool in);
    QString ZoomStatus() const { return QStringLiteral("Zoom factor %1").arg(zoomStep); }

    // ---- content -----------------------------------------------------------
    const QList<TTableRect *> &Boxes() const { return m_boxes; }
    const QList<TRelationLineCollection *> &Relations() const { return m_relations; }
    const TOrphanCollection &Orphans() const { return m_orphans; }
    TTableRect *FindTableByName(const QString &qualifiedName) const;
    // Owner and name compared apart; a blank owner matches by name alone.
    TTableRect *FindTable(const QString &owner, const QString &name) const;
    TTableRect *TableAt(const QPoint &p) const;
    TRelationLineCollection *RelationAt(const QPoint &p) const;
    // The first free place of the candidate grid over the visible area; with
    // `newBox` (measured) a place where all of it clears the boxes there.
    QPoint FindFreePosition(const QRect &visible, const TTableRect *newBox = nullptr) const;
    bool AreaIsFree(const QRect &area) const;
    // Loads the table into a new box at a free place and links it to the
    // boxes already there; null when the table already has a box.
    TTableRect *AddTable(const QString &owner, const QString &name, const QRect &visible);
    // Takes a box whose table is set, links its relations and orphans.
    void AppendBox(TTableRect *box);
    void ConnectRelations(TTableRect *box);

    // ---- add-relation mode ---------------------------------------------------
    bool AddRelationMode() const { return m_addRelation; }
    void SetAddRelationMode(bool on);
    TTableRect *Master() const { return m_master; }
    // One click of the mode. Returns the text of the third status panel;
    // `info` gets a message for an information box (empty when none).
    QString AddRelationStep(const QPoint &p, QString *info);

    // ---- selection and mouse ---------------------------------------------------
    const QList<TSelectedTable> &Selection() const { return m_selection; }
    bool IsSelected(const TTableRect *box) const;
    TRelationLineCollection *SelectedRelation() const { return m_selectedRelation; }
    bool MouseDown(const QPoint &p, bool shift);
    bool MouseMove(const QPoint &p);
    bool MouseUp(const QPoint &p);
    bool BandActive() const { return m_bandActive; }
    // Whether a press on the canvas is still held (no release seen yet).
    bool Pressed() const { return m_mouseDown; }
    QRect Band() const { return m_band; }

    // ---- commands ----------------------------------------------------------------
    void SelectAll();
    void SendToBack();
    void BringToFront();
    void DeleteSelectedTables();
    void DeleteSelectedRelation();
    void DeleteATable(TTableRect *box);
    // Out of both boxes and the list; with `freeKeys` the entries it stands
    // on leave the diagram's catalog copies too.
    void DeleteARelation(TRelationLineCollection *relation, bool freeKeys);
    // DROP TABLE of the selected tables; those dropped leave the diagram, the
    // others leave the selection with their errors in `errors`. The count dropped.
    int DropSelectedTables(QStringList *errors);
    QString CreateTableScript() const;
    QString DumpState() const;

    // ---- file --------------------------------------------------------------------
    TDiagramFileHeader Header() const;
    int Write(QIODevice &device) const;
    // Writes through a save file: the old file stays unless the whole
    // diagram was written. False with the reason in `error`.
    bool Save(const QString &path, qint64 *bytes, QString *error) const;
    // Asked with the file's data source and user before the tables are
    // read; false stops the reading with nothing changed.
    using ConnectionCheck = std::function<bool(const QString &dataSource, const QString &user)>;
    // Reads the file into a new diagram and takes it over only when whole.
    // False with the message in `error` (the diagram unchanged). `skipped`
    // names the relations whose keys no longer link.
    bool Open(const QString &path, const ConnectionCheck &check, qint64 *bytes, QString *error, QStringList *skipped);

private:
    void ClearContent();
    void TakeContent(TERDiagram &other);
    void RebuildOrphans();
    void ReadBody(QIODevice &device, int *bytes, QStringList *skipped);
    void ReadRelationKinds(QIODevice &device, int *bytes, const QList<TRelationLineCollection *> &listed);

    QList<TTableRect *> m_boxes;                   // owned, drawing order
    QList<TRelationLineCollection *> m_relations;  // owned
    TOrphanCollection m_orphans;
    QList<TSelectedTable> m_selection;
    TRelationLineCollection *m_selectedRelation = nullptr;
    bool m_addRelation = false;
    TTableRect *m_master = nullptr;
    QString m_masterColumn;
    bool m_mouseDown = false;
    QPoint m_downPoint;
    bool m_bandActive = false;
    QRect m_band;
};
