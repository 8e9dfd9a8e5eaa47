/*
 * Lets the user edit one table row field by field in a grid, and runs the INSERT or UPDATE that
 * results. Prepare loads the table's details, creates the row model and fills the grid from it;
 * edits go back into the model, which generates the SQL shown in the text pane. The pane can be
 * typed in as well, so RunStatement compares it with the last generated text to choose between the
 * user's statement and the model's. The insert form keeps its values in column 2, the update form
 * in column 3 beside the old ones. While m_filling is set, cell changes come from the code and are
 * not taken for typing.
 */
#include "results/ui/frminsertupdate.h"

#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/ui/editorsettings.h"
#include "catalog/dbtable.h"
#include "dbaccess/directdb.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <Qsci/qsciscintilla.h>

#include <algorithm>

namespace {
// Blank rows below the fields: a table with 5 fields gives 29 grid rows. A grid row can therefore
// lie beyond the model's rows, which is why the handlers check it against them first.
constexpr int kExtraRows = 24;

// Draws the editor's cells by the row flags held in column 0.
class TEditorCellDelegate : public QStyledItemDelegate
{
public:
    TEditorCellDelegate(TfrmInsertUpdate *editor) : QStyledItemDelegate(editor), m_editor(editor) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QTableWidget *grid = m_editor->grdMain;
        // Column 0 holds the row's flags as a decimal number. It can be read here even while the
        // column is hidden, and a missing item counts as no flags.
        const int flags = grid->item(index.row(), 0) ? grid->item(index.row(), 0)->text().toInt() : 0;
        const bool current = index.row() == grid->currentRow() && index.column() == grid->currentColumn();
        painter->save();
        painter->fillRect(option.rect, current ? QColor(Qt::yellow) : option.palette.base().color());
        QFont font = option.font;
        QColor text(Qt::black);
        if (index.column() == 1 && (flags & kRowKey)) {
            font.setBold(true);
            font.setUnderline(true);
        }
        // Goes back to the plain font first, so an ignored key field is struck out but neither
        // bold nor underlined.
        if (flags & kRowIgnored) {
            font = option.font;
            font.setStrikeOut(true);
        }
        if (index.column() == m_editor->GetValueColumn() && (flags & kRowAutoNumber))
            text = QColor(Qt::lightGray);
        painter->setFont(font);
        painter->setPen(text);
        painter->drawText(option.rect.adjusted(2, 2, -1, -1), Qt::AlignLeft | Qt::AlignTop,
                          index.data(Qt::DisplayRole).toString());
        painter->setPen(QColor(Qt::lightGray));
        // Only the bottom and right edges are drawn; the neighbouring cells supply the other two.
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }

private:
    TfrmInsertUpdate *m_editor;
};

const QStringList kUsageTips{
    QStringLiteral("-- Usage Tips"),
    QStringLiteral("-- "),
    QStringLiteral("-- * Type the value of the field next to it's name."),
    QStringLiteral("-- * Tabrix will automatically enclose the values "),
    QStringLiteral("--   with appropriate characters if needed."),
    QStringLiteral("-- * Date and time values will be formatted to use appropriate ODBC"),
    QStringLiteral("--   escape sequence."),
    QStringLiteral("-- * Double click a row to toggle the ignorance. "),
    QStringLiteral("-- * Type $$NULL to insert a null value. This value MUST be in upper case."),
    QStringLiteral("-- * Watch how Tabrix generates the SQL for you"),
};
} // namespace

TfrmInsertUpdate::TfrmInsertUpdate(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmInsertUpdate"));
    setWindowTitle(QStringLiteral("Record update"));
    setSizeGripEnabled(true);
    resize(640, 480);

    auto *layout = new QVBoxLayout(this);
    auto *splitter = new QSplitter(Qt::Vertical, this);
    grdMain = new QTableWidget(splitter);
    grdMain->setObjectName(QStringLiteral("grdMain"));
    grdMain->verticalHeader()->hide();
    grdMain->verticalHeader()->setDefaultSectionSize(20);
    grdMain->setToolTip(QStringLiteral("Double click to ignore the field and $$NULL to set it to NULL"));
    grdMain->setItemDelegate(new TEditorCellDelegate(this));
    grdMain->setContextMenuPolicy(Qt::CustomContextMenu);
    grdMain->setSelectionMode(QAbstractItemView::SingleSelection);
    // Double-click is left out of the triggers because the cellDoubleClicked handler below decides
    // between editing and ignoring.
    grdMain->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::SelectedClicked);
    txtMain = new QsciScintilla(splitter);
    txtMain->setObjectName(QStringLiteral("txtMain"));
    ApplyEditorSettings(txtMain);
    layout->addWidget(splitter, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnRun = new QPushButton(QStringLiteral("E&xecute"), this);
    btnRun->setObjectName(QStringLiteral("btnRun"));
    btnRun->setToolTip(QStringLiteral("Alt-X to execute"));
    bottom->addWidget(btnClose);
    bottom->addWidget(btnRun);
    layout->addLayout(bottom);

    stbMain = new QStatusBar(this);
    stbMain->setObjectName(QStringLiteral("stbMain"));
    stbPanel1 = new QLabel(stbMain);
    stbPanel1->setFixedWidth(200);
    stbPanel2 = new QLabel(stbMain);
    stbPanel2->setMinimumWidth(50);
    stbMain->addWidget(stbPanel1);
    stbMain->addWidget(stbPanel2, 1);
    layout->addWidget(stbMain);

    ppmGrid = new QMenu(this);
    ppmGrid->setObjectName(QStringLiteral("ppmGrid"));
    actIgnore = ppmGrid->addAction(QStringLiteral("Ignore field"), this, &TfrmInsertUpdate::ToggleIgnore);
    actNull = ppmGrid->addAction(QStringLiteral("Set value to NULL"), this, &TfrmInsertUpdate::SetValueToNull);
    ppmGrid->addSeparator();
    actCopy = ppmGrid->addAction(QStringLiteral("Copy existing value"), this, &TfrmInsertUpdate::CopyExistingValue);
    ppmGrid->addSeparator();
    actLoadBinary = ppmGrid->addAction(QStringLiteral("Load data from a binary file ..."), this,
                                       [this] { LoadFromFile(true); });
    actLoadText
        = ppmGrid->addAction(QStringLiteral("Load data from a text file ..."), this, [this] { LoadFromFile(false); });
    // Only the update form has an old value to copy, so the entry is set each time the menu opens.
    connect(ppmGrid, &QMenu::aboutToShow, this, [this] { actCopy->setEnabled(GetValueColumn() == 3); });

    // A child of the viewport, so the cell rectangle from visualRect can be used for its position
    // without conversion.
    btnPopup = new QToolButton(grdMain->viewport());
    btnPopup->setObjectName(QStringLiteral("btnPopup"));
    btnPopup->setText(QStringLiteral("..."));
    btnPopup->hide();
    connect(btnPopup, &QToolButton::clicked, this,
            [this] { ppmGrid->popup(btnPopup->mapToGlobal(QPoint(0, btnPopup->height() + 1))); });
    connect(grdMain, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { ppmGrid->popup(grdMain->viewport()->mapToGlobal(pos)); });

    // Returns an empty name when the user cancels, which LoadFromFile takes as "leave the field
    // alone".
    chooseFile = [this](bool binary) {
        QFileDialog dialog(this, binary ? QStringLiteral("Load data from a binary file")
                                        : QStringLiteral("Load data from a text file"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setOption(QFileDialog::ReadOnly, true);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                        : QString();
    };

    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnRun, &QPushButton::clicked, this, [this] { RunStatement(); });
    // A double-click on a new value edits it; elsewhere on a row it sets the
    // field ignored or back.
    connect(grdMain, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        QTableWidgetItem *item = grdMain->item(row, column);
        if (column == GetValueColumn() && item && (item->flags() & Qt::ItemIsEditable)) {
            grdMain->editItem(item);
            return;
        }
        // Acts on the grid's current row, which the first press of the double-click has already
        // set.
        ToggleIgnore();
    });
    connect(grdMain, &QTableWidget::currentCellChanged, this,
            [this](int row, int column, int, int) { OnCellSelected(row, column); });
    // This signal also fires when the code itself sets a cell's text, so such writes must be
    // wrapped in m_filling.
    connect(grdMain, &QTableWidget::cellChanged, this, &TfrmInsertUpdate::OnItemChanged);
    // The button stands at a fixed spot of the viewport and would be left beside the wrong cell
    // after scrolling; selecting an editable field's cell shows it again.
    connect(grdMain->verticalScrollBar(), &QScrollBar::valueChanged, btnPopup, &QWidget::hide);
    connect(grdMain->horizontalScrollBar(), &QScrollBar::valueChanged, btnPopup, &QWidget::hide);
}

TfrmInsertUpdate::~TfrmInsertUpdate() = default;

// The order matters: the details are loaded before the model is built on the table, the columns
// exist before FillRows puts items into them, and the widths are fitted last because they are
// measured from the contents. When the rows cannot be filled, FillRows has already told the user.
bool TfrmInsertUpdate::Prepare(TDirectDB *connection, TDBPlugin *plugin, TDBTableHolder *holder,
                               QList<TUpdateColumn> *columns)
{
    m_db = connection;
    m_plugin = plugin;
    m_holder = holder;
    m_columns = columns;
    m_table = std::make_unique<TDBTable>(connection, holder, false);
    m_table->LoadDetails(plugin, false);
    m_model = std::make_unique<TRowEditModel>(EditMode(), connection, m_table.get());
    SetupColumns();
    if (!FillRows())
        return false;
    FitColumnsToContents();
    return true;
}

// True means that the dialog was shown, not that a record was written. A missing connection or
// holder, a busy connection or a failed filling gives false.
bool TfrmInsertUpdate::Execute(TDirectDB *connection, TDBPlugin *plugin, TDBTableHolder *holder,
                               QList<TUpdateColumn> *columns)
{
    if (!connection || !holder)
        return false;
    if (connection->IsBusy()) {
        ShowError(TDirectDB::BusyText());
        return false;
    }
    txtMain->setText(kUsageTips.join(QLatin1Char('\n')));
    // The tips count as generated text, so pressing Execute before any edit runs the model's
    // statement and not the tips.
    m_lastGenerated = txtMain->text();
    if (!Prepare(connection, plugin, holder, columns)) {
        m_table.reset();
        return false;
    }
    SelectFirstValueCell();
    exec();
    m_table.reset();
    return true;
}

// Goes through the same preparation as Execute but shows no dialog; an empty string means that the
// rows could not be filled.
QString TfrmInsertUpdate::GenerateSql(TDirectDB *connection, TDBPlugin *plugin, TDBTableHolder *holder,
                                      QList<TUpdateColumn> *columns)
{
    const bool ok = Prepare(connection, plugin, holder, columns);
    const QString text = ok ? generateQuery() : QString();
    return text;
}

QString TfrmInsertUpdate::generateQuery() const
{
    return m_model ? m_model->DisplaySql() : QString();
}

// Rebuilds every cell from the model. The items are made for the columns SetupColumns has set, so
// it has to run first.
void TfrmInsertUpdate::ShowRows()
{
    m_filling = true;
    const int n = static_cast<int>(m_model->rows.size());
    grdMain->setRowCount(n + kExtraRows);
    for (int r = 0; r < grdMain->rowCount(); ++r) {
        for (int c = 0; c < grdMain->columnCount(); ++c) {
            auto *item = new QTableWidgetItem;
            // The blank rows and everything left of the value column are read-only.
            if (r >= n || c < GetValueColumn())
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            grdMain->setItem(r, c, item);
        }
        if (r >= n)
            continue;
        const TEditRow &row = m_model->rows.at(r);
        grdMain->item(r, 0)->setText(QString::number(row.flags));
        grdMain->item(r, 1)->setText(row.name);
        // A null old value and an empty one look alike in the grid; only oldIsNull in the model
        // tells them apart.
        if (GetValueColumn() == 3)
            grdMain->item(r, 2)->setText(row.oldIsNull ? QString() : row.oldValue);
        // The value of an auto-number field is locked too, in keeping with the edit methods, which
        // pass such rows over.
        if (row.flags & kRowAutoNumber) {
            grdMain->item(r, GetValueColumn())->setFlags(grdMain->item(r, GetValueColumn())->flags()
                                                         & ~Qt::ItemIsEditable);
        }
        grdMain->item(r, GetValueColumn())->setText(row.value);
    }
    m_filling = false;
}

// Keeps the model's flags and their copy in column 0 in step. The SQL is not regenerated here, so
// callers follow up with ShowGeneratedSql.
void TfrmInsertUpdate::SetRowFlags(int row, int flags)
{
    if (row < 0 || row >= m_model->rows.size())
        return;
    m_model->rows[row].flags = flags;
    m_filling = true;
    grdMain->item(row, 0)->setText(QString::number(flags));
    m_filling = false;
    // The flags change how other cells of the row are drawn, and setting column 0 alone would not
    // repaint those.
    grdMain->viewport()->update();
}

// Making the cell current also runs OnCellSelected, which updates the status bar and the popup
// button. With nothing but auto-number fields the selection stays as it was.
void TfrmInsertUpdate::SelectFirstValueCell()
{
    for (int r = 0; r < m_model->rows.size(); ++r) {
        if (!(m_model->rows.at(r).flags & kRowAutoNumber)) {
            grdMain->setCurrentCell(r, GetValueColumn());
            return;
        }
    }
}

// Replaces whatever the pane holds, including a statement the user has typed, and remembers the
// text so that RunStatement can tell whether it was changed afterwards.
void TfrmInsertUpdate::ShowGeneratedSql()
{
    m_lastGenerated = generateQuery();
    txtMain->setText(m_lastGenerated);
}

void TfrmInsertUpdate::OnCellSelected(int row, int column)
{
    // Everything is switched off first, so each early return below leaves no load entry or button
    // active for a cell it does not suit.
    actLoadBinary->setEnabled(false);
    actLoadText->setEnabled(false);
    btnPopup->hide();
    // CanEditCell takes the column first and the row second, the reverse of this method.
    if (!m_model || !CanEditCell(column, row))
        return;
    if (row >= m_model->rows.size()) {
        stbPanel1->clear();
        stbPanel2->clear();
        return;
    }
    const TEditRow &r = m_model->rows.at(row);
    if (!r.field) {
        stbPanel1->setText(QStringLiteral("Error"));
        stbPanel2->setText(QStringLiteral("Error"));
        return;
    }
    stbPanel1->setText(r.field->Name);
    stbPanel2->setText(r.field->GetTypeText(m_db));
    const qint16 t = r.field->SQLType;
    const QString typeName = r.field->TypeName.toLower();
    // A type named blob, or clob below, qualifies by its name whatever its SQL type number is.
    actLoadBinary->setEnabled(t == SQL_BINARY || t == SQL_VARBINARY || t == SQL_LONGVARBINARY
                              || typeName == QLatin1String("blob"));
    actLoadText->setEnabled(t == SQL_LONGVARCHAR || t == SQL_VARCHAR || t == SQL_CHAR
                            || typeName == QLatin1String("clob"));
    const QRect cell = grdMain->visualRect(grdMain->model()->index(row, column));
    // Lays the button against the cell's right edge: with the edge at 199 it covers 183 to 199, 17
    // pixels.
    btnPopup->setGeometry(cell.right() - 16, cell.top() + 1, 17, grdMain->verticalHeader()->defaultSectionSize());
    btnPopup->show();
    btnPopup->raise();
}

void TfrmInsertUpdate::OnItemChanged(int row, int column)
{
    // Passes over the code's own writes, columns other than the value column and the blank rows,
    // none of which is a typed value.
    if (m_filling || !m_model || column != GetValueColumn() || row < 0 || row >= m_model->rows.size())
        return;
    TEditRow &r = m_model->rows[row];
    if (r.flags & kRowAutoNumber)
        return;
    r.value = grdMain->item(row, column)->text();
    // Typed text is the user's own: neither a copied value nor a load entry's call.
    SetRowFlags(row, (r.flags | kRowChanged) & ~(kRowVerbatim | kRowFromFile));
    // The button lies over the right end of the cell, where a longer value would run beneath it:
    // 10 characters keep it, 11 hide it.
    if (r.value.size() > 10)
        btnPopup->hide();
    ShowGeneratedSql();
}

// Flips the one flag and leaves the rest, so a second call brings the field back with its value
// and key mark intact.
void TfrmInsertUpdate::ToggleIgnore()
{
    const int row = grdMain->currentRow();
    if (!m_model || row < 0 || row >= m_model->rows.size() || m_model->rows.at(row).name.trimmed().isEmpty())
        return;
    SetRowFlags(row, m_model->rows.at(row).flags ^ kRowIgnored);
    ShowGeneratedSql();
}

void TfrmInsertUpdate::SetValueToNull()
{
    const int row = grdMain->currentRow();
    if (!m_model || row < 0 || row >= m_model->rows.size() || (m_model->rows.at(row).flags & kRowAutoNumber))
        return;
    m_model->rows[row].value = QStringLiteral("$$NULL");
    m_filling = true;
    grdMain->item(row, GetValueColumn())->setText(QStringLiteral("$$NULL"));
    m_filling = false;
    // Without clearing the verbatim flag, left by an earlier copy, the marker would count as
    // ordinary text and not as null.
    SetRowFlags(row, (m_model->rows.at(row).flags | kRowChanged) & ~(kRowVerbatim | kRowFromFile));
    ShowGeneratedSql();
}

// Takes over the old value as the new one. The flags are gathered in a local first, since null and
// text need opposite verbatim settings, and are then set once through SetRowFlags.
void TfrmInsertUpdate::CopyExistingValue()
{
    const int row = grdMain->currentRow();
    if (!m_model || GetValueColumn() != 3 || row < 0 || row >= m_model->rows.size()
        || (m_model->rows.at(row).flags & kRowAutoNumber))
        return;
    TEditRow &r = m_model->rows[row];
    int flags = (r.flags | kRowChanged) & ~kRowFromFile;
    if (r.oldIsNull) {
        // A null has no text to copy, so the marker stands in for it and must not be verbatim.
        r.value = QStringLiteral("$$NULL");
        flags &= ~kRowVerbatim;
    } else {
        // The database's text is data, whatever it reads like.
        r.value = r.oldValue;
        flags |= kRowVerbatim;
    }
    m_filling = true;
    grdMain->item(row, 3)->setText(r.value);
    m_filling = false;
    SetRowFlags(row, flags);
    ShowGeneratedSql();
}

// Puts a call naming the file into the field, not the file's content.
void TfrmInsertUpdate::LoadFromFile(bool binary)
{
    const int row = grdMain->currentRow();
    if (!m_model || row < 0 || row >= m_model->rows.size() || (m_model->rows.at(row).flags & kRowAutoNumber))
        return;
    const QString file = chooseFile ? chooseFile(binary) : QString();
    if (file.isEmpty())
        return;
    TEditRow &r = m_model->rows[row];
    r.value = MakeFileCall(file, binary);
    m_filling = true;
    grdMain->item(row, GetValueColumn())->setText(r.value);
    m_filling = false;
    // Records that the call came from the menu; typing in the cell later clears this flag again in
    // OnItemChanged.
    SetRowFlags(row, (r.flags | kRowChanged | kRowFromFile) & ~kRowVerbatim);
    ShowGeneratedSql();
}

void TfrmInsertUpdate::ShowRunError(const QString &error)
{
    bool any = false;
    // When the error is the connection's whole list, its records are shown one by one, leaving out
    // those already shown. If that leaves none, or the error came from elsewhere, the text itself
    // appears in one box, or a fixed sentence when it is empty.
    if (m_db && error == m_db->GetErrorListText(true)) {
        for (const OdbcErrorRecord &record : m_db->GetErrorList()) {
            if (record.shown)
                continue;
            ShowError(record.message);
            any = true;
        }
    }
    if (!any)
        ShowError(error.isEmpty() ? QStringLiteral("The statement failed") : error);
}

bool TfrmInsertUpdate::ExecuteSql(const QString &sql)
{
    QString error;
    qint64 rows = -2;
    if (RunUserStatement(m_db, sql, &error, &rows))
        return true;
    // Expands the file calls again just to find the cause: if that fails, the parser's message
    // explains the failure, otherwise the error from the run is shown.
    TFileCallParser probe;
    QString unused;
    if (!probe.Expand(sql, &unused))
        ShowBox({BoxKind::Plain, QString(), probe.GetErrorText(), {QStringLiteral("OK")}, 0, 0, -1});
    else
        ShowRunError(error);
    return false;
}

bool TfrmInsertUpdate::RunStatement()
{
    if (!m_model)
        return false;
    // The value column tells the two forms apart: 2 for insert, 3 for update.
    const bool insert = GetValueColumn() == 2;
    const QString success = insert ? QStringLiteral("--  Successfully inserted a new record")
                                   : QStringLiteral("--  Successfully updated a record");
    const QString text = txtMain->text();
    if (text != m_lastGenerated) {
        // The user's own statement runs as it stands.
        QString error;
        qint64 rows = -2;
        if (!RunUserStatement(m_db, text, &error, &rows)) {
            TFileCallParser probe;
            QString unused;
            if (!probe.Expand(text, &unused))
                ShowBox({BoxKind::Plain, QString(), probe.GetErrorText(), {QStringLiteral("OK")}, 0, 0, -1});
            else
                ShowRunError(error);
            return false;
        }
        // One affected row gives the success line; 3 rows give "--  3 row(s) affected".
        txtMain->setText(rows == 1 ? success : QStringLiteral("--  %1 row(s) affected").arg(rows));
        // The message now counts as generated text and will not be run as the user's statement
        // next time.
        m_lastGenerated = txtMain->text();
        return true;
    }

    // Built from the model, not parsed from the pane, which only displays it.
    const TRowStatement statement = m_model->BuildStatement();
    QString outcome, error;
    if (!RunRowStatement(m_db, statement, &outcome, &error)) {
        // Returns before any old value is touched, so the entries stay as they are for another
        // attempt.
        ShowRunError(error);
        return false;
    }
    QString pane = success;
    if (!outcome.isEmpty())
        pane += QLatin1Char('\n') + outcome;
    if (!insert) {
        // The row now holds the new values: they identify it from here on.
        for (int r = 0; r < m_model->rows.size(); ++r) {
            TEditRow &row = m_model->rows[r];
            // Fields that were not written keep the old value they had.
            if (!row.IsWritten())
                continue;
            // Typed, $$NULL means null. Copied from an old value made of those very characters it
            // carries the verbatim flag, and remains text.
            const bool toNull = row.value == QLatin1String("$$NULL") && !(row.flags & kRowVerbatim);
            const bool fromFile = RowReadsFile(row, nullptr);
            row.oldIsNull = toNull;
            row.oldValue = toNull ? QString() : row.value;
            if (fromFile)
                row.oldIsCut = true; // the file's content is not known here
            m_filling = true;
            grdMain->item(r, 2)->setText(row.oldValue);
            m_filling = false;
            // The caller's list is matched by position and kept in step with the model; it may be
            // absent or shorter than the rows.
            if (m_columns && r < m_columns->size()) {
                (*m_columns)[r].oldValue = row.oldValue;
                (*m_columns)[r].oldIsNull = toNull;
                (*m_columns)[r].oldIsCut = row.oldIsCut;
            }
        }
    }
    txtMain->setText(pane);
    m_lastGenerated = txtMain->text();
    SelectFirstValueCell();
    // Called last, when the model, the grid and the caller's list already hold the new values.
    if (!insert && rowWritten)
        rowWritten();
    return true;
}

void TfrmInsertUpdate::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Before Prepare there is no model and there are no columns to share the width among.
    // Afterwards the shares are set anew first, because fitting only widens them.
    if (m_model) {
        SetupColumns();
        FitColumnsToContents();
    }
}

void TfrmInsertUpdate::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Before the first showing the grid has no laid-out width yet: share the
    // real width out now.
    if (m_model) {
        SetupColumns();
        FitColumnsToContents();
    }
}

int TfrmInsertUpdate::GridWidth() const
{
    // The viewport follows the grid's size only once the grid has been shown;
    // until then it is the grid's width less its frame and scroll bar.
    if (grdMain->isVisible() && grdMain->viewport()->width() > 0)
        return grdMain->viewport()->width();
    // Two frame edges and the scroll bar are taken off. If nothing remains, the dialog's own width
    // is used, so the column shares are not worked out from zero or less.
    const int inner = grdMain->width() - 2 * grdMain->frameWidth() - grdMain->verticalScrollBar()->sizeHint().width();
    return inner > 0 ? inner : width();
}

// Widens columns to suit their contents, up to the grid's width, but never below the share
// SetupColumns gave them. With a share of 120 and a limit of 600, contents of 80 give 120,
// contents of 300 give 300 and contents of 900 give 600.
void TfrmInsertUpdate::FitColumnsToContents()
{
    const int limit = GridWidth();
    for (int c = 0; c < grdMain->columnCount(); ++c) {
        if (grdMain->isColumnHidden(c))
            continue;
        // Has to be read before the next call, which overwrites the width.
        const int share = grdMain->columnWidth(c);
        grdMain->resizeColumnToContents(c); // caption and values
        grdMain->setColumnWidth(c, std::max(share, std::min(grdMain->columnWidth(c), limit)));
    }
}

// ---- insert -------------------------------------------------------------------

bool TfrmOnlyInsert::CanEditCell(int column, int row) const
{
    // Sets no upper limit for the row, so blank rows pass too; OnCellSelected deals with those
    // itself.
    return column >= 2 && row >= 0;
}

void TfrmOnlyInsert::SetupColumns()
{
    grdMain->setColumnCount(3);
    grdMain->setHorizontalHeaderLabels({QString(), QStringLiteral("Field Name"), QStringLiteral("Value")});
    const int w = GridWidth();
    // The flags column is visible only in debug mode; otherwise it is hidden but still feeds the
    // delegate.
    grdMain->setColumnWidth(0, GlobalDebugMode ? int(w * 0.2) : 0);
    grdMain->setColumnHidden(0, !GlobalDebugMode);
    // Of a width of 1000 the names get 200 and the values 750, leaving 50 free.
    grdMain->setColumnWidth(1, int(w * 0.2));
    grdMain->setColumnWidth(2, int(w * 0.75));
}

bool TfrmOnlyInsert::FillRows()
{
    QString error;
    // A new record has no old values, so no column list is passed.
    if (!m_model->FillRows(nullptr, &error)) {
        ShowError(error);
        return false;
    }
    ShowRows();
    return true;
}

// ---- update -------------------------------------------------------------------

bool TfrmOnlyUpdate::CanEditCell(int column, int row) const
{
    // Starts one column further right than in the insert form, which leaves the old value out of
    // reach.
    return column >= 3 && row >= 0;
}

void TfrmOnlyUpdate::SetupColumns()
{
    grdMain->setColumnCount(4);
    grdMain->setHorizontalHeaderLabels(
        {QString(), QStringLiteral("Field Name"), QStringLiteral("Old Value"), QStringLiteral("New Value")});
    const int w = GridWidth();
    grdMain->setColumnWidth(0, GlobalDebugMode ? int(w * 0.2) : 0);
    grdMain->setColumnHidden(0, !GlobalDebugMode);
    // Of a width of 1000 the names get 200, the old values 350 and the new ones 400, again leaving
    // 50.
    grdMain->setColumnWidth(1, int(w * 0.2));
    grdMain->setColumnWidth(2, int(w * 0.35));
    grdMain->setColumnWidth(3, int(w * 0.4));
}

bool TfrmOnlyUpdate::FillRows()
{
    QString error;
    // The caller's columns supply the old values. An error is reported here, so Prepare only has
    // to pass the false on.
    if (!m_model->FillRows(m_columns, &error)) {
        ShowError(error);
        return false;
    }
    ShowRows();
    return true;
}
