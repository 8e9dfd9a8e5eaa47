/*
 * Asks for the two columns and the direction of a new relationship between a given table and a
 * second one, and returns them in a holder without creating anything itself. Execute runs Prepare
 * to fill the lists, shows the dialog, and reads the widgets through Answer. Choosing a secondary
 * table refills its column list, loading the table's details over the connection when needed. The
 * list entries carry table pointers and plain column names as item data, so the tables must
 * outlive the dialog's use of them.
 */
#include "design/ui/frmnewrelationship.h"

#include "app/msgbox.h"
#include "app/ui/wizardkeys.h"
#include "catalog/dbtable.h"
#include "catalog/dbtablecollection.h"
#include "dbaccess/catalogrecords.h"
#include "dbaccess/directdb.h"
#include "design/relationdiagram.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Holds the picture number next to the icon, since an icon can't be asked which picture it shows;
// Prepare reads it back to find key columns. It is one above Qt::UserRole because addItem stores
// the column name or table pointer there.
constexpr int kIconRole = Qt::UserRole + 1;

// The pictures of the three lists: 0 table, 1 column, 2 key column, 3 view.
QIcon ItemIcon(int index)
{
    QPixmap pixmap(16, 16);
    // A new pixmap has undefined contents, so it must be cleared before drawing.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // Smoothing is for the key alone, which has a round bow and half-pixel coordinates; the grids
    // keep sharp one-pixel lines without it.
    p.setRenderHint(QPainter::Antialiasing, index == 2);
    switch (index) {
    case 1:  // a column: one cell of a grid
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.setBrush(Qt::white);
        p.drawRect(5, 1, 6, 13);
        // Stays inside the outline: the rectangle's lines run along x 5 and 11, and the fill
        // covers x 6 to 10.
        p.fillRect(6, 2, 5, 3, QColor(0x60, 0x80, 0xC0));
        break;
    case 2: {  // a key column: a key
        p.setPen(QPen(QColor(0x80, 0x60, 0x00), 1.5));
        p.setBrush(QColor(0xF0, 0xC0, 0x30));
        p.drawEllipse(QRectF(1.5, 4.5, 7, 7));
        p.drawLine(QPointF(8.5, 8), QPointF(14.5, 8));
        p.drawLine(QPointF(12.5, 8), QPointF(12.5, 11));
        p.drawLine(QPointF(14.5, 8), QPointF(14.5, 11));
        break;
    }
    default: {  // a table or, in green, a view: a grid with a heading row
        const QColor heading = index == 3 ? QColor(0x30, 0x90, 0x50) : QColor(0x30, 0x60, 0xB0);
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.setBrush(Qt::white);
        p.drawRect(1, 2, 13, 11);
        p.fillRect(2, 3, 12, 3, heading);
        p.drawLine(1, 9, 14, 9);
        p.drawLine(6, 6, 6, 13);
        break;
    }
    }
    // Painting has to end before the pixmap is copied into the icon.
    p.end();
    return QIcon(pixmap);
}

void SetItemIcon(QComboBox *box, int row, int index)
{
    box->setItemData(row, index, kIconRole);
    box->setItemIcon(row, ItemIcon(index));
}

}  // namespace

TfrmNewRelationship::TfrmNewRelationship(QWidget *parent) : QDialog(parent)
{
    AskBeforeDiscarding(this); // a stray Esc or close button asks before the work is lost
    setObjectName(QStringLiteral("frmNewRelationship"));
    setWindowTitle(QStringLiteral("New Local Relationship"));
    m_header = new QLabel(this);
    m_header->setObjectName(QStringLiteral("lblHeader"));
    QFont bold = m_header->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    m_header->setFont(bold);
    auto *group = new QGroupBox(QStringLiteral("Relationship type"), this);
    m_oneToMany = new QRadioButton(QStringLiteral("One to many -"), group);
    m_oneToMany->setObjectName(QStringLiteral("rbParent"));
    m_oneToMany->setChecked(true);
    m_manyToOne = new QRadioButton(QStringLiteral("Many to one"), group);
    m_manyToOne->setObjectName(QStringLiteral("rbChild"));
    m_lblParent = new QLabel(group);
    m_lblParent->setObjectName(QStringLiteral("lblParent"));
    m_lblParent->setWordWrap(true);
    m_lblChild = new QLabel(group);
    m_lblChild->setObjectName(QStringLiteral("lblChild"));
    m_lblChild->setWordWrap(true);
    // Captions keep the width of their text; the explanations beside them
    // take the rest and wrap, never narrower than a readable line.
    for (QWidget *caption : {static_cast<QWidget *>(m_oneToMany), static_cast<QWidget *>(m_manyToOne)})
        caption->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    // This minimum is also the width Prepare uses to work out how tall the wrapped text can get.
    for (QLabel *label : {m_lblParent, m_lblChild})
        label->setMinimumWidth(label->fontMetrics().averageCharWidth() * 40);
    auto *groupLayout = new QGridLayout(group);
    groupLayout->addWidget(m_oneToMany, 0, 0);
    groupLayout->addWidget(m_lblParent, 0, 1);
    groupLayout->addWidget(m_manyToOne, 1, 0);
    groupLayout->addWidget(m_lblChild, 1, 1);
    groupLayout->setColumnStretch(1, 1);

    m_thisFields = new QComboBox(this);
    m_thisFields->setObjectName(QStringLiteral("cmbThisFields"));
    m_secTables = new QComboBox(this);
    m_secTables->setObjectName(QStringLiteral("cmbSecTables"));
    m_secFields = new QComboBox(this);
    m_secFields->setObjectName(QStringLiteral("cmbSecFields"));
    // Fires on changes made by code as well as by the user, which is why Prepare blocks the
    // signals while it fills the list.
    connect(m_secTables, &QComboBox::currentIndexChanged, this, &TfrmNewRelationship::SecondaryTableChanged);

    auto *form = new QGridLayout;
    const char *captions[] = {"Field name in", "Secondary table name:", "Secondary field name:"};
    QComboBox *boxes[] = {m_thisFields, m_secTables, m_secFields};
    // Captions and boxes are paired by position, so both arrays must keep the same order and
    // length.
    for (int row = 0; row < 3; ++row) {
        auto *caption = new QLabel(QLatin1String(captions[row]), this);
        caption->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        form->addWidget(caption, row, 0);
        form->addWidget(boxes[row], row, 1);
    }
    form->setColumnStretch(1, 1);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("&Ok"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(ok, &QPushButton::clicked, this, &TfrmNewRelationship::OkClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_header);
    layout->addWidget(group);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

// Shows name and type, as in "ID    (NUMBER)", but keeps the bare name as item data, which is what
// Answer returns and SecondaryTableChanged compares. A null table or one without loaded fields
// leaves the box empty.
void TfrmNewRelationship::FillColumns(QComboBox *box, TDBTable *table)
{
    box->clear();
    if (!table || !table->holder->fields)
        return;
    for (const TDBFields *field : *table->holder->fields) {
        const bool key = table->IsPrimaryKeyColumn(field->Name, true);
        box->addItem(field->Name + QStringLiteral("    (") + field->TypeName + QLatin1Char(')'), field->Name);
        SetItemIcon(box, box->count() - 1, key ? 2 : 1);
    }
}

void TfrmNewRelationship::Prepare(TDBTableCollection *tables, TDirectDB *db, TDBTable *table)
{
    m_tables = tables;
    m_db = db;
    m_table = table;
    // The first item added to an empty combo box becomes current, which would otherwise run
    // SecondaryTableChanged and could load a table nobody picked.
    m_secTables->blockSignals(true);
    m_secTables->clear();
    if (tables) {
        for (int i = 0; i < tables->Count(); ++i) {
            TDBTable *t = tables->Get(i);
            m_secTables->addItem(t->GetQualifiedName(), QVariant::fromValue(static_cast<void *>(t)));
            SetItemIcon(m_secTables, i, t->holder->Type == 1 ? 3 : 0);
        }
    }
    // Starts with no table chosen; Answer then finds a null pointer and refuses until the user
    // picks one.
    m_secTables->setCurrentIndex(-1);
    m_secTables->blockSignals(false);
    // The busy check comes last, so the connection is asked only when fields really have to be
    // loaded. If it refuses, the column list stays empty.
    if (table && !table->holder->fields && db && !db->RefuseWhenBusy())
        table->LoadDetails(nullptr, false);
    FillColumns(m_thisFields, table);
    // Preselects a key column, or the first column if there is no key. The loop doesn't stop at a
    // match, so the last key wins: with A plain and B and C keys, row 2 is picked. An empty list
    // gives -1.
    int pick = m_thisFields->count() > 0 ? 0 : -1;
    for (int i = 0; i < m_thisFields->count(); ++i) {
        if (m_thisFields->itemData(i, kIconRole).toInt() == 2)
            pick = i;
    }
    m_thisFields->setCurrentIndex(pick);
    const QString name = table ? table->GetQualifiedName() : QString();
    m_header->setText(QStringLiteral("Table name: ") + name);
    m_lblParent->setText(name + QStringLiteral(" will be treated as parent and its primary key will get associated with "
                                               "the secondary table you select below."));
    m_lblChild->setText(name + QStringLiteral(" will be treated as child. A new foreign key will be created that will "
                                              "refer to a primary key in the secondary table."));
    // A window is not kept as tall as wrapped text needs when it is made
    // narrow: the explanations ask for the height of their narrowest form.
    for (QLabel *label : {m_lblParent, m_lblChild})
        label->setMinimumHeight(label->heightForWidth(label->minimumWidth()));
}

void TfrmNewRelationship::SecondaryTableChanged()
{
    m_secFields->clear();
    // With no current item the data is invalid and converts to a null pointer, so the column list
    // is left empty.
    auto *table = static_cast<TDBTable *>(m_secTables->currentData().value<void *>());
    if (!table)
        return;
    // Columns and keys: the key columns show the key picture.
    if ((!table->holder->fields || table->holder->Incomplete) && m_db && !m_db->RefuseWhenBusy())
        table->LoadDetails(nullptr, false);
    FillColumns(m_secFields, table);
    // Proposes the column with the same name as the one chosen in this table, ignoring case:
    // "DEPT_ID" finds "dept_id". Without a match the first column is taken. This happens only when
    // the secondary table changes; a later change of the first field doesn't move it.
    const QString chosen = m_thisFields->currentData().toString().toLower();
    int pick = m_secFields->count() > 0 ? 0 : -1;
    for (int i = 0; i < m_secFields->count(); ++i) {
        if (m_secFields->itemData(i).toString().toLower() == chosen) {
            pick = i;
            break;
        }
    }
    m_secFields->setCurrentIndex(pick);
}

// Checks all three choices before writing, so on false the holder is untouched. It never sets
// holder->table, which is the caller's input.
bool TfrmNewRelationship::Answer(TNewRelationDataHolder *holder) const
{
    auto *other = static_cast<TDBTable *>(m_secTables->currentData().value<void *>());
    if (m_thisFields->currentIndex() < 0 || !other || m_secFields->currentIndex() < 0)
        return false;
    holder->column = m_thisFields->currentData().toString();
    holder->otherTable = other;
    holder->otherColumn = m_secFields->currentData().toString();
    holder->tableIsParent = m_oneToMany->isChecked();
    return true;
}

void TfrmNewRelationship::OkClicked()
{
    // The probe is thrown away; it only tests whether the choices are complete, so that the dialog
    // stays open when they aren't.
    TNewRelationDataHolder probe;
    if (!Answer(&probe)) {
        ShowInfo(QStringLiteral("Please select a field from the list"));
        return;
    }
    accept();
}

// The caller must set holder->table first, as it decides which table the dialog is about.
// Cancelling returns false and leaves the holder as it was; after Ok the widgets still hold the
// choices, and Answer copies them out.
bool TfrmNewRelationship::Execute(TDBTableCollection *tables, TDirectDB *db, TNewRelationDataHolder *holder)
{
    Prepare(tables, db, holder->table);
    if (exec() != QDialog::Accepted)
        return false;
    return Answer(holder);
}
