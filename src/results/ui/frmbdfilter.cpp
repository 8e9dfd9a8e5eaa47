/*
 * Lets the user lay out row criteria in a grid and turns them into an editable WHERE clause. An
 * edit in the grid reaches OnCellChanged, which adds rows as they fill up and calls
 * ShowWhereClause once a column has both a field and an operator. The text lands in txtMain, and
 * GetWhereClause hands out that text rather than reading the grid again. ApplyFilter runs the
 * whole path: ForTable finds or makes the dialog a table keeps, Execute shows it, then the pane is
 * read. m_updating is raised while the code itself fills the grid, so that those writes are not
 * taken for user edits.
 */
#include "results/ui/frmbdfilter.h"

#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/ui/editorsettings.h"
#include "catalog/dbtable.h"
#include "dbaccess/directdb.h"
#include "results/browsefilter.h"
#include "results/rowedit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <Qsci/qsciscintilla.h>

namespace {
const QString kOrLabel = QStringLiteral("          OR");

// The drop-down list over the field-name and operator cells.
class TCriteriaDelegate : public QStyledItemDelegate
{
public:
    explicit TCriteriaDelegate(TfrmBDFilter *filter) : QStyledItemDelegate(filter), m_filter(filter) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Rows 0 and 1 hold the field and the operator and get a list; from row 2 down the cells
        // are free values with the plain editor.
        if (index.row() > 1)
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto *combo = new QComboBox(parent);
        combo->setObjectName(QStringLiteral("cmbCriteria"));
        combo->setEditable(false);
        // The operator list depends on the field now in row 0 of the same column, so it is looked
        // up anew each time an editor opens.
        combo->addItems(index.row() == 0 ? m_filter->FieldNameList() : m_filter->FillOperatorList(index.column()));
        return combo;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *combo = qobject_cast<QComboBox *>(editor)) {
            // A text that is not in the list gives -1, which leaves the combo with nothing
            // selected; committing it then writes an empty text to the cell. This happens, for
            // example, with an empty cell.
            const int at = combo->findText(index.data().toString());
            combo->setCurrentIndex(at);
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (auto *combo = qobject_cast<QComboBox *>(editor)) {
            // Writing through the model makes the table emit cellChanged, which is how a pick from
            // the list reaches OnCellChanged.
            model->setData(index, combo->currentText());
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    // Also the delegate's QObject parent, which deletes it.
    TfrmBDFilter *m_filter;
};
} // namespace

TfrmBDFilter::TfrmBDFilter(QWidget *owner, TDirectDB *connection) : QDialog(owner), m_db(connection)
{
    setObjectName(QStringLiteral("frmBDFilter"));
    setWindowTitle(QStringLiteral("Browse data filter"));
    setSizeGripEnabled(true);
    resize(680, 420);
    auto *layout = new QVBoxLayout(this);
    auto *splitter = new QSplitter(Qt::Vertical, this);
    grdMain = new QTableWidget(splitter);
    grdMain->setObjectName(QStringLiteral("grdMain"));
    // Column 0 holds the row labels, columns 1 to 4 one criterion each. The loops that run to 5
    // rely on this count.
    grdMain->setColumnCount(5);
    grdMain->horizontalHeader()->hide();
    grdMain->verticalHeader()->hide();
    grdMain->verticalHeader()->setDefaultSectionSize(21);
    // The table does not take ownership of a delegate; the dialog passed as parent does.
    grdMain->setItemDelegate(new TCriteriaDelegate(this));
    txtMain = new QsciScintilla(splitter);
    txtMain->setObjectName(QStringLiteral("txtMain"));
    ApplyEditorSettings(txtMain);
    layout->addWidget(splitter, 1);
    auto *bottom = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("Cl&ear All"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    bottom->addWidget(Button1);
    bottom->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("&Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    bottom->addWidget(btnOk);
    bottom->addWidget(btnCancel);
    layout->addLayout(bottom);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // m_holder is kept, so the field list still works after clearing. Cancel still brings the
    // cleared criteria back, because Execute copied them before the showing.
    connect(Button1, &QPushButton::clicked, this, [this] {
        ResetGrid();
        txtMain->clear();
    });
    connect(grdMain, &QTableWidget::cellChanged, this, &TfrmBDFilter::OnCellChanged);
    ResetGrid();
}

// Goes back to the three basic rows, which drops the added OR rows. The labels are made again
// because clearContents removes them with the criteria. The pane is left alone, so callers that
// want it empty clear txtMain themselves.
void TfrmBDFilter::ResetGrid()
{
    m_updating = true;
    grdMain->clearContents();
    grdMain->setRowCount(3);
    const QStringList labels{QStringLiteral("Field Name"), QStringLiteral("Operator"), QStringLiteral("Value")};
    for (int r = 0; r < 3; ++r) {
        auto *label = new QTableWidgetItem(labels.at(r));
        // Without the editable flag no editor opens on a label.
        label->setFlags(Qt::ItemIsEnabled);
        grdMain->setItem(r, 0, label);
    }
    grdMain->setColumnWidth(0, 85);
    for (int c = 1; c < 5; ++c)
        grdMain->setColumnWidth(c, 145);
    m_updating = false;
}

QStringList TfrmBDFilter::FieldNameList() const
{
    // The first entry is one space, not an empty text, so picking it still counts as a filled cell
    // in OnCellChanged. Before a table was shown it is the sole entry.
    QStringList names{QStringLiteral(" ")};
    if (m_holder && m_holder->fields) {
        for (const TDBFields *field : *m_holder->fields)
            names.append(field->Name);
    }
    return names;
}

// Goes from the name in row 0 to the table's column, from there to its type, and takes the
// operators by the type's searchable value.
QStringList TfrmBDFilter::FillOperatorList(int column)
{
    const QString name = grdMain->item(0, column) ? grdMain->item(0, column)->text() : QString();
    const TDBFields *field = FindFilterColumn(m_holder, name);
    const TSQLTypeInfo *type = FindColumnType(m_db, field);
    if (!type) {
        DebugLog(QStringLiteral("The datatype of column ") + name + QStringLiteral(" could not be found"));
        // A column of unknown type is logged but still gets operators, those for searchable value
        // 3, so that it can be filtered on.
        return FilterOperatorsFor(3);
    }
    if (type->searchable == 0) {
        ShowBox({BoxKind::Plain, QString(), QStringLiteral("This column cannot appear in the WHERE clause."),
                 {QStringLiteral("OK")}, 0, 0, -1});
        // The empty list leaves the operator combo without entries.
        return {};
    }
    return FilterOperatorsFor(type->searchable);
}

// Runs after each cell change. Text in the last value row adds another row: with 3 rows, typing in
// row 2 makes 4 and labels row 3 as OR; typing in row 3 then makes 5. Emptying a cell does not
// take rows away.
void TfrmBDFilter::OnCellChanged(int row, int column)
{
    if (m_updating || column < 1)
        return;
    if (row >= 2 && row == grdMain->rowCount() - 1 && grdMain->item(row, column)
        && !grdMain->item(row, column)->text().isEmpty()) {
        // Setting the label emits cellChanged again, hence the guard.
        m_updating = true;
        grdMain->setRowCount(row + 2);
        auto *label = new QTableWidgetItem(kOrLabel);
        label->setFlags(Qt::ItemIsEnabled);
        grdMain->setItem(row + 1, 0, label);
        m_updating = false;
    }
    auto text = [this](int r, int c) { return grdMain->item(r, c) ? grdMain->item(r, c)->text() : QString(); };
    // The clause is built anew from the whole grid, so a later grid edit replaces changes typed
    // into the pane by hand.
    if (!text(0, column).isEmpty() && !text(1, column).isEmpty())
        ShowWhereClause();
}

// Collects all four columns, filled or not, and lets BuildFilterWhereClause sort out which of them
// count.
void TfrmBDFilter::ShowWhereClause()
{
    QList<TFilterCriterion> criteria;
    for (int c = 1; c < 5; ++c) {
        TFilterCriterion criterion;
        criterion.field = grdMain->item(0, c) ? grdMain->item(0, c)->text() : QString();
        criterion.op = grdMain->item(1, c) ? grdMain->item(1, c)->text() : QString();
        // Missing cells are added as empty texts, so values[0] is row 2, values[1] is row 3 and so
        // on in every column.
        for (int r = 2; r < grdMain->rowCount(); ++r)
            criterion.values.append(grdMain->item(r, c) ? grdMain->item(r, c)->text() : QString());
        criteria.append(criterion);
    }
    int count = 0;
    bool typeMissing = false;
    const QString clause = BuildFilterWhereClause(m_db, m_holder, criteria, &count, &typeMissing);
    if (typeMissing)
        ShowBox({BoxKind::Plain, QString(), QStringLiteral("Column datatype not set."), {QStringLiteral("OK")}, 0, 0,
                 -1});
    // When no criterion yields a clause, the pane keeps its former text.
    if (count > 0 && !clause.isEmpty())
        txtMain->setText(clause);
}

// Gives "OWNER.NAME" when the connection has schemas and the owner is known, else the bare name.
// ApplyFilter and GetWhereClause both build their text here, which is what makes the two
// comparable.
QString TfrmBDFilter::TableText(const TDBTableHolder *holder) const
{
    if (!holder)
        return QString();
    if (m_db && m_db->hasSchemaTerm && !holder->Owner.isEmpty())
        return holder->Owner + QLatin1Char('.') + holder->Name;
    return holder->Name;
}

bool TfrmBDFilter::Execute(TDBTableHolder *holder)
{
    if (!holder)
        return false;
    if (!m_holder || m_holder->Name != holder->Name) {
        ResetGrid();
        txtMain->clear();
    }
    // Set before the showing, because the drop-down lists read the columns from it. It is replaced
    // even when the name is unchanged, as the caller may pass another holder object.
    m_holder = holder;
    // What Cancel brings back.
    const int rows = grdMain->rowCount();
    // Kept as plain texts, since the items themselves are changed or deleted while the dialog is
    // open.
    QList<QStringList> cells;
    for (int r = 0; r < rows; ++r) {
        QStringList row;
        for (int c = 0; c < 5; ++c)
            row.append(grdMain->item(r, c) ? grdMain->item(r, c)->text() : QString());
        cells.append(row);
    }
    const QString pane = txtMain->text();
    grdMain->setCurrentCell(2, 1);
    if (exec() == QDialog::Accepted)
        return true;
    // The guard keeps these writes from adding rows or building a clause. The pane is put back
    // from its own copy afterwards, because it may hold hand edits that the grid could not
    // reproduce.
    m_updating = true;
    grdMain->clearContents();
    grdMain->setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < 5; ++c) {
            auto *item = new QTableWidgetItem(cells.at(r).at(c));
            // New items are editable by default, so the labels need their flags again.
            if (c == 0)
                item->setFlags(Qt::ItemIsEnabled);
            grdMain->setItem(r, c, item);
        }
    }
    m_updating = false;
    txtMain->setText(pane);
    return false;
}

QString TfrmBDFilter::GetWhereClause(const QString &qualifiedTable)
{
    if (m_holder && TableText(m_holder) == qualifiedTable)
        return txtMain->text();
    ResetGrid();
    txtMain->clear();
    return QString();
}

// The connection is used just when the dialog is made; later calls get the existing dialog with
// its first connection. It has no parent widget because the table's unique_ptr owns it, and a
// parent would be a second owner.
TfrmBDFilter *TfrmBDFilter::ForTable(TDBTable *table, TDirectDB *connection)
{
    if (!table)
        return nullptr;
    if (!table->filterDialog)
        table->filterDialog = std::make_unique<TfrmBDFilter>(nullptr, connection);
    return dynamic_cast<TfrmBDFilter *>(table->filterDialog.get());
}

// A clause can come back after Cancel too: it is then the restored pane text, and `accepted` tells
// the two cases apart. With no table, `accepted` is not written.
QString TfrmBDFilter::ApplyFilter(TDBTable *table, TDirectDB *connection, bool *accepted)
{
    TfrmBDFilter *filter = ForTable(table, connection);
    if (!filter)
        return QString();
    const bool ok = filter->Execute(table->GetHolder());
    if (accepted)
        *accepted = ok;
    const QString clause = filter->GetWhereClause(filter->TableText(table->GetHolder()));
    // The test uses a trimmed, lower-case copy but the text is returned untouched, so "  WHERE id
    // = 1" passes and keeps its leading blanks.
    return clause.trimmed().toLower().startsWith(QLatin1String("where")) ? clause : QString();
}
