/*
 * Lets the user describe a table in a grid, turns the rows into a CREATE TABLE script and runs
 * that script on the connection. Cell and name edits post a message to the dialog itself, and
 * BuildScript then reads the whole grid and replaces the script text. Two combo boxes float over
 * the current cell; their exit methods write the choice back and move on to the next cell to fill.
 * m_selecting mutes the grid's handlers while code changes the grid, and m_leavingList does the
 * same for the lists' exit methods. Prepare has to run first, because it supplies the connection,
 * the type list and the Null choices.
 */
#include "design/ui/frmnewtable.h"

#include "app/msgbox.h"
#include "app/ui/editorsettings.h"
#include "app/windowmessage.h"
#include "app/ui/wizardkeys.h"
#include "catalog/dbtable.h"
#include "dbaccess/directdb.h"
#include "design/tablenamemessage.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <Qsci/qsciscintilla.h>

namespace {
constexpr int kRebuildMessage = 3032;
constexpr int kGotoCellMessage = 3035;
constexpr int kColumnRows = 9; // under the heading row: ten rows in all

const char *const kHeadings[ntcColumnCount] = {"Field Name", "Data Type", "Size", "Precision",
                                               "Scale",      "Default",   "Null"};
// The parts add up to 0.953, so a little under 5% of the viewport stays free. At 500 pixels Field
// Name gets 100 and Null gets 46 (46.5 cut down).
const double kWidthParts[ntcColumnCount] = {0.2, 0.2, 0.08, 0.1, 0.08, 0.2, 0.093};

// Size, Precision and Scale take digits only, typed or pasted; control keys pass.
class TDigitsDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Builds the stock editor first and only then narrows it by column, so the other columns keep
    // the normal behaviour.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        const int column = index.column();
        if (auto *line = qobject_cast<QLineEdit *>(editor);
            line && (column == ntcSize || column == ntcPrecision || column == ntcScale)) {
            // The validator tests the whole text, so "12a" is refused, while the "*" still lets
            // the cell be emptied. The line edit owns it, so it goes away with the editor.
            line->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), line));
            line->setObjectName(QStringLiteral("edtDigits"));
        }
        return editor;
    }
};
} // namespace

// Builds the widgets from top to bottom, then connects them, and shapes the grid last. The event
// filter is already installed on the grid before the two lists exist, which is why eventFilter
// tests them for null.
TfrmNewTable::TfrmNewTable(QWidget *owner) : QDialog(owner)
{
    AskBeforeDiscarding(this); // a stray Esc or close button asks before the work is lost
    setObjectName(QStringLiteral("frmNewTable"));
    setWindowTitle(QStringLiteral("New Table"));
    resize(571, 394);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    auto *top = new QHBoxLayout;
    const auto button = [this, top](const char *name, const QString &hint, QStyle::StandardPixmap icon) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        b->setIcon(style()->standardIcon(icon));
        b->setAutoRaise(true);
        top->addWidget(b);
        return b;
    };
    btnClose = button("btnClose", QStringLiteral("Close wizard"), QStyle::SP_DialogCloseButton);
    btnCreateTable = button("btnCreateTable", QStringLiteral("Create table"), QStyle::SP_DialogApplyButton);
    btnCopyToClipboard = button("btnCopyToClipboard", QStringLiteral("Copy script to clipboard"),
                                QStyle::SP_FileDialogContentsView);
    top->addSpacing(12);
    auto *label = new QLabel(QStringLiteral("Table Name:"), this);
    top->addWidget(label);
    txtTableName = new QLineEdit(this);
    txtTableName->setObjectName(QStringLiteral("txtTableName"));
    label->setBuddy(txtTableName);
    top->addWidget(txtTableName, 1);
    layout->addLayout(top);

    auto *splitter = new QSplitter(Qt::Vertical, this);
    grdMain = new QTableWidget(kColumnRows, ntcColumnCount, splitter);
    grdMain->setObjectName(QStringLiteral("grdMain"));
    grdMain->setMinimumHeight(140);
    grdMain->verticalHeader()->hide();
    grdMain->verticalHeader()->setDefaultSectionSize(20);
    grdMain->setTabKeyNavigation(true);
    grdMain->setSelectionMode(QAbstractItemView::ContiguousSelection);
    grdMain->setItemDelegate(new TDigitsDelegate(grdMain));
    grdMain->setContextMenuPolicy(Qt::CustomContextMenu);
    grdMain->installEventFilter(this);
    // The widths are parts of the grid's width: kept as the grid is laid out and resized.
    grdMain->viewport()->installEventFilter(this);
    txtMain = new QsciScintilla(splitter);
    txtMain->setObjectName(QStringLiteral("txtMain"));
    // Line breaks typed by hand into the script become CR LF.
    txtMain->setEolMode(QsciScintilla::EolWindows);
    splitter->addWidget(grdMain);
    splitter->addWidget(txtMain);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);

    stBar = new QStatusBar(this);
    stBar->setObjectName(QStringLiteral("stBar"));
    stBar->setSizeGripEnabled(false);
    layout->addWidget(stBar);

    // The lists complete what is typed into them and take it on Enter, Tab
    // or a click in their drop-down: typing a letter chooses nothing yet.
    const auto makeList = [this](const char *name) {
        // The list is a child of the grid, not of its viewport, so placeOver has to add the
        // viewport's offset to the cell's position.
        auto *list = new QComboBox(grdMain);
        list->setObjectName(QString::fromLatin1(name));
        list->setEditable(true);
        // Text typed by the user never becomes an entry; ListChoice decides what it stands for.
        list->setInsertPolicy(QComboBox::NoInsert);
        list->completer()->setCompletionMode(QCompleter::InlineCompletion);
        list->completer()->setCaseSensitivity(Qt::CaseInsensitive);
        list->hide();
        list->installEventFilter(this);
        list->lineEdit()->installEventFilter(this);
        return list;
    };
    cmbDataTypes = makeList("cmbDataTypes");
    cmbNull = makeList("cmbNull");

    ppmMain = new QMenu(this);
    ppmMain->setObjectName(QStringLiteral("ppmMain"));
    auto *deleteRow = ppmMain->addAction(QStringLiteral("Delete current row"), this, &TfrmNewTable::DeleteRow1Click);
    deleteRow->setObjectName(QStringLiteral("DeleteRow1"));
    auto *startOver = ppmMain->addAction(QStringLiteral("Delete all rows"), this, &TfrmNewTable::Startover1Click);
    startOver->setObjectName(QStringLiteral("Startover1"));
    ppmMain->addSeparator();
    auto *execute = ppmMain->addAction(QStringLiteral("Execute script"), this, &TfrmNewTable::Executescript1Click);
    execute->setObjectName(QStringLiteral("Executescript1"));

    connect(btnClose, &QToolButton::clicked, this, &QDialog::close);
    connect(btnCreateTable, &QToolButton::clicked, this, &TfrmNewTable::btnCreateTableClick);
    connect(btnCopyToClipboard, &QToolButton::clicked, this, &TfrmNewTable::btnCopyToClipboardClick);
    connect(grdMain, &QTableWidget::currentCellChanged, this, &TfrmNewTable::grdMainSelectCell);
    connect(grdMain, &QTableWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { ppmMain->popup(grdMain->viewport()->mapToGlobal(p)); });
    // Any change of a cell or of the table name rebuilds the script once the
    // grid has taken it, so that "Create table" runs what the grid shows.
    connect(grdMain, &QTableWidget::cellChanged, this, [this] {
        // Changes made by code under m_selecting post nothing; a change made without the flag
        // rebuilds the script just like a typed one.
        if (!m_selecting)
            PostWindowMessage(this, kRebuildMessage);
    });
    // textEdited reports only the user's typing, so the clear() after a table has been created
    // does not ask for a rebuild.
    connect(txtTableName, &QLineEdit::textEdited, this, [this] { PostWindowMessage(this, kRebuildMessage); });
    connect(cmbDataTypes, &QComboBox::activated, this, [this] { cmbDataTypesExit(); });
    connect(cmbNull, &QComboBox::activated, this, [this] { cmbNullExit(); });

    ResetGrid();
}

TfrmNewTable::~TfrmNewTable() = default;

// Checks for a busy connection before it changes anything, so a refused call leaves the dialog's
// state alone. A null connection is accepted: the type list is then empty and names are not
// quoted.
bool TfrmNewTable::Prepare(TDirectDB *connection, TDBPlugin *plugin, QObject *diagram)
{
    if (connection && connection->IsBusy()) {
        ShowError(TDirectDB::BusyText());
        return false;
    }
    ApplyEditorSettings(txtMain);
    // Set again after the editor settings, so that this line-end mode holds whatever they contain.
    txtMain->setEolMode(QsciScintilla::EolWindows);
    m_connection = connection;
    m_plugin = plugin;
    m_diagram = diagram;
    m_tableCreated = false;
    m_scriptComplete = false;
    cmbNull->clear();
    // The first entry is a single blank. ListChoice trims it to an empty string, so picking it
    // leaves the Null cell empty.
    cmbNull->addItems({QStringLiteral(" "), QStringLiteral("null"), QStringLiteral("not null")});
    FillTypeList();
    ResetGrid();
    return true;
}

// False means either that Prepare refused or that no table was created. One success is enough for
// true, even when a later attempt in the same session fails.
bool TfrmNewTable::Execute(TDirectDB *connection, TDBPlugin *plugin, QObject *diagram)
{
    if (!Prepare(connection, plugin, diagram))
        return false;
    // Subtracting the dialog's own centre from the screen's gives the top left corner that puts
    // the dialog in the middle of the free screen area.
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    exec();
    return m_tableCreated;
}

void TfrmNewTable::FillTypeList()
{
    QStringList names;
    if (m_connection) {
        for (const TSQLTypeInfo &t : m_connection->TypeInfoList())
            names << t.typeName;
    }
    // A driver reports a name once per SQL type it serves (PostgreSQL's
    // text, bytea, varchar...): the list shows each name once.
    names.sort();
    // Both the sort and this comparison respect letter case, so two names that differ only in case
    // both stay in the list.
    names.removeDuplicates();
    cmbDataTypes->clear();
    cmbDataTypes->addItems(names);
}

// Restores the grid's shape: columns, nine rows, headings and widths. Rows past the ninth are
// dropped, but the text in the remaining cells is kept; Startover1Click clears that before it
// calls this.
void TfrmNewTable::ResetGrid()
{
    m_selecting = true;
    grdMain->setColumnCount(ntcColumnCount);
    grdMain->setRowCount(kColumnRows);
    QStringList headings;
    for (const char *h : kHeadings)
        headings << QString::fromLatin1(h);
    grdMain->setHorizontalHeaderLabels(headings);
    applyWidths();
    m_selecting = false;
}

// Works from the viewport's width, not the grid's, so the frame and a vertical scroll bar are
// already left out.
void TfrmNewTable::applyWidths()
{
    const int width = grdMain->viewport()->width();
    for (int c = 0; c < ntcColumnCount; ++c)
        grdMain->setColumnWidth(c, int(width * kWidthParts[c]));
}

void TfrmNewTable::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    applyWidths();
}

// The grid holds no item for a cell that was never filled, so a missing item reads as empty text.
QString TfrmNewTable::cell(int row, int column) const
{
    const QTableWidgetItem *item = grdMain->item(row, column);
    return item ? item->text() : QString();
}

// Either branch raises cellChanged, so a caller that wants no rebuild sets m_selecting first.
void TfrmNewTable::setCell(int row, int column, const QString &text)
{
    if (QTableWidgetItem *item = grdMain->item(row, column))
        item->setText(text);
    else
        grdMain->setItem(row, column, new QTableWidgetItem(text));
}

void TfrmNewTable::addRow()
{
    grdMain->insertRow(grdMain->rowCount());
}

void TfrmNewTable::SetStatusText(const QString &text)
{
    stBar->showMessage(text);
}

// Reads the whole grid again and replaces the editor's text, so script edits made by hand last
// only until the next rebuild. Any outcome other than Built returns before setText and leaves the
// previous script on view.
void TfrmNewTable::BuildScript()
{
    // Keeps a free row below the current one: with the cursor in row index 8 of nine rows, a tenth
    // is added before the rows are read.
    if (grdMain->currentRow() == grdMain->rowCount() - 1)
        addRow();
    const QList<TNewTableRow> rows = Rows();
    const QList<TSQLTypeInfo> noTypes;
    // Without a connection the builder gets an empty type list, an empty quote string and a
    // function that returns names unchanged.
    const TNewTableScript script = BuildNewTableScript(
        txtTableName->text(), rows, m_connection ? m_connection->TypeInfoList() : noTypes,
        [this](const QString &name) { return m_connection ? m_connection->QuoteIdentifier(name) : name; },
        m_connection ? m_connection->identifierQuote : QString());
    switch (script.outcome) {
    case TNewTableScript::Outcome::NameEmpty:
        SetStatusText(script.statusText);
        m_scriptComplete = false;
        return;
    case TNewTableScript::Outcome::MissingType:
        m_scriptComplete = false;
        return;
    case TNewTableScript::Outcome::UnknownType:
        return;
    case TNewTableScript::Outcome::Built:
        break;
    }
    // This flag decides whether btnCreateTableClick runs the script or reports what is missing.
    m_scriptComplete = script.complete;
    txtMain->setText(script.Text());
}

// Returns every grid row, blank ones included, so a position in the result is also the grid row.
// Sorting out the blank rows is left to the code that receives them.
QList<TNewTableRow> TfrmNewTable::Rows() const
{
    QList<TNewTableRow> rows;
    for (int r = 0; r < grdMain->rowCount(); ++r) {
        TNewTableRow row;
        for (int c = 0; c < ntcColumnCount; ++c)
            row[c] = cell(r, c);
        rows << row;
    }
    return rows;
}

// Hides both lists without storing anything. Moving the focus makes the list lose it, and
// eventFilter would answer by calling an exit method that writes the cell; m_leavingList makes
// that method return at once.
void TfrmNewTable::hideLists()
{
    // A focused list hands the focus to the grid first: hiding it would pass
    // the focus on like Tab, moving the grid's current cell.
    m_leavingList = true;
    if (cmbDataTypes->hasFocus() || cmbNull->hasFocus())
        grdMain->setFocus();
    cmbDataTypes->hide();
    cmbNull->hide();
    m_leavingList = false;
}

// visualRect counts from the viewport's corner, while the list is placed relative to the grid. A
// cell at (100, 20) in a viewport at (1, 24) puts the list at (101, 44).
void TfrmNewTable::placeOver(QComboBox *list, int row, int column)
{
    const QRect r = grdMain->visualRect(grdMain->model()->index(row, column));
    list->setGeometry(r.left() + grdMain->viewport()->x(), r.top() + grdMain->viewport()->y(), r.width() + 2,
                      r.height() + 2);
    // The list starts from the cell's own text, never from the row before.
    const QString text = cell(row, column);
    // A text that is no entry gives index -1, which empties the edit field. The cell's text
    // therefore has to be set after the index, or it would be lost.
    list->setCurrentIndex(list->findText(text));
    list->setEditText(text);
    list->show();
    list->raise();
    // Focused once the grid has finished the key or click that chose the
    // cell: the grid takes the focus back while it handles it.
    QTimer::singleShot(0, list, [list] {
        // The user may have moved on before the timer fires, and a list hidden by then must not
        // take the focus. With the list as the timer's context, nothing runs once it is destroyed.
        if (list->isVisible())
            list->setFocus(Qt::OtherFocusReason);
    });
}

// Reacts to each move of the current cell: closes the open list, then opens a list, shows a hint
// or sends the cursor elsewhere, depending on the column. Most paths end in BuildScript, which
// also adds a row when the move reached the last one.
void TfrmNewTable::grdMainSelectCell(int row, int column, int previousRow, int previousColumn)
{
    if (m_selecting || row < 0 || column < 0)
        return;
    hideLists();
    switch (column) {
    case ntcDataType:
        placeOver(cmbDataTypes, row, column);
        break;
    case ntcSize: {
        const TSQLTypeInfo *type =
            m_connection ? FindTypeInfo(m_connection->TypeInfoList(), cell(row, ntcDataType)) : nullptr;
        // With no known type in the row there is no length to show and nothing to redirect, so the
        // cell can be entered freely.
        if (!type)
            return;
        if (TypeTakesLength(*type)) {
            SetStatusText(QStringLiteral("Max length: ") + QString::number(type->columnSize));
        } else {
            // The Size cell of a type without a length cannot be entered.
            m_selecting = true;
            // Goes back to where the cursor came from. Coming from Default in the same row, it
            // returns to Default; coming from Size in row 1 down to Size in row 2, it lands on
            // Data Type in row 1, as Size itself is ruled out. m_selecting keeps this inner move
            // from re-entering the method.
            grdMain->setCurrentCell(previousRow >= 0 ? previousRow : row,
                                    previousColumn >= 0 && previousColumn != ntcSize ? previousColumn : ntcDataType);
            m_selecting = false;
        }
        break;
    }
    case ntcPrecision:
    case ntcScale:
        // A filled Size rules out Precision and Scale, so the cursor is sent to Default. The move
        // is posted because the grid is still in the middle of the current one.
        if (!cell(row, ntcSize).isEmpty())
            PostWindowMessage(this, kGotoCellMessage, ntcDefault, row);
        break;
    case ntcNull:
        placeOver(cmbNull, row, column);
        break;
    default:
        break;
    }
    BuildScript();
}

// setCurrentCell runs grdMainSelectCell before it returns, so a list may already be placed when
// the grid takes the focus here. The list still ends up focused, because placeOver asks for it
// through a timer that fires later.
void TfrmNewTable::goToCell(int row, int column)
{
    grdMain->setCurrentCell(row, column);
    grdMain->setFocus();
}

// Called on a choice, on Enter or Tab and on loss of focus, often more than once for the same
// choice. The first call hides the list, and the visibility test turns the later ones away, so the
// cell is written once.
void TfrmNewTable::cmbDataTypesExit()
{
    if (!cmbDataTypes->isVisible() || m_leavingList)
        return;
    hideLists();
    const int row = grdMain->currentRow();
    if (row < 0)
        return;
    // A row without a field name cannot hold a type: the choice is dropped and the cursor stays in
    // the cell.
    if (IsBlankCell(cell(row, ntcFieldName))) {
        setCell(row, ntcDataType, QString());
        grdMain->setFocus();
        return;
    }
    // Hiding the list does not change its text, so the choice can still be read here.
    const QString chosen = ListChoice(cmbDataTypes);
    setCell(row, ntcDataType, chosen);
    const TSQLTypeInfo *type = m_connection ? FindTypeInfo(m_connection->TypeInfoList(), chosen) : nullptr;
    if (!type) {
        grdMain->setFocus();
        return;
    }
    // Length is tested first, so a type that takes both a length and a precision leads to Size. A
    // type that takes neither goes straight to Default.
    if (TypeTakesLength(*type))
        goToCell(row, ntcSize);
    else if (TypeTakesPrecision(*type))
        goToCell(row, ntcPrecision);
    else
        goToCell(row, ntcDefault);
}

QString TfrmNewTable::ListChoice(const QComboBox *list)
{
    // What the user typed, as the list spells it when it names an entry
    // (letter case aside); a text of no entry stays as typed.
    const QString typed = list->currentText().trimmed();
    if (typed.isEmpty())
        return QString();
    // An exact match goes first because the list may hold two spellings that differ only in case.
    // With "int4" as the only such entry, "INT4 " is trimmed, misses here and is found by the
    // second search, which returns "int4".
    const int exact = list->findText(typed, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (exact >= 0)
        return list->itemText(exact);
    const int other = list->findText(typed, Qt::MatchFixedString);
    return other >= 0 ? list->itemText(other) : typed;
}

// Ends a row: stores the choice, or an empty text when the row has no field name, and goes on to
// Field Name in the next row.
void TfrmNewTable::cmbNullExit()
{
    if (!cmbNull->isVisible() || m_leavingList)
        return;
    hideLists();
    const int row = grdMain->currentRow();
    if (row < 0)
        return;
    setCell(row, ntcNull, IsBlankCell(cell(row, ntcFieldName)) ? QString() : ListChoice(cmbNull));
    // The next row has to exist before goToCell can select it.
    if (row + 1 >= grdMain->rowCount())
        addRow();
    goToCell(row + 1, ntcFieldName);
}

// Returning true swallows an event. That keeps Enter from pressing a dialog button and Tab from
// moving the focus after an exit method has already chosen the next cell.
bool TfrmNewTable::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == grdMain->viewport() && e->type() == QEvent::Resize)
        applyWidths();
    if (watched == grdMain && e->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(e);
        // The row is added before the grid sees the key, so the same Down press then moves into
        // it.
        if (key->key() == Qt::Key_Down && grdMain->currentRow() == grdMain->rowCount() - 1)
            addRow();
    }
    // A list and its line edit are one control.
    QComboBox *list = nullptr;
    // Either list can still be null while the constructor runs, since the grid's filter is
    // installed earlier.
    for (QComboBox *candidate : {cmbDataTypes, cmbNull})
        if (candidate && (watched == candidate || watched == candidate->lineEdit()))
            list = candidate;
    if (list && e->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(e);
        // Shift+Tab arrives as Key_Backtab, so it is not taken here.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Tab) {
            if (list == cmbDataTypes)
                cmbDataTypesExit();
            else
                cmbNullExit();
            return true;
        }
        // Esc leaves the list as it was and goes back to the grid: it never
        // reaches the designer, whose Esc closes it.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            hideLists();
            return true;
        }
    }
    // Focus passing between the combo box and its own line edit does not count as leaving the
    // list.
    if (list && e->type() == QEvent::FocusOut && !(list->hasFocus() || list->lineEdit()->hasFocus())) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(e)->reason();
        // The list's own pop-up takes the focus while it is open, and another
        // window's taking it leaves the choice open.
        if (!list->view()->isVisible() && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
            if (list == cmbDataTypes)
                cmbDataTypesExit();
            else
                cmbNullExit();
        }
    }
    return QDialog::eventFilter(watched, e);
}

bool TfrmNewTable::event(QEvent *e)
{
    switch (WindowMessageEvent::MessageOf(e)) {
    case kRebuildMessage:
        BuildScript();
        return true;
    case kGotoCellMessage: {
        // The message carries the column first and the row second, while goToCell takes the row
        // first.
        const auto *m = static_cast<WindowMessageEvent *>(e);
        goToCell(int(m->LParam()), int(m->WParam()));
        return true;
    }
    default:
        return QDialog::event(e);
    }
}

// Runs the text in the editor as it stands, hand edits included, without rebuilding it. After a
// success the grid, script and name are cleared for the next table, and the diagram, if there is
// one, is told about the new one.
void TfrmNewTable::btnCreateTableClick()
{
    if (!m_scriptComplete) {
        const QString missing = NewTableMissingText(txtTableName->text(), Rows(),
                                                    m_connection ? m_connection->TypeInfoList() : QList<TSQLTypeInfo>());
        ShowError(QStringLiteral("More information required.")
                  + (missing.isEmpty() ? QString() : QStringLiteral("\n") + missing));
        return;
    }
    if (!m_connection)
        return;
    if (m_connection->IsBusy()) {
        ShowError(TDirectDB::BusyText());
        return;
    }
    if (!m_connection->ExecDirect(txtMain->text())) {
        const QList<OdbcErrorRecord> errors = m_connection->GetErrorList();
        // Each driver record gets its own message box; the general text appears only when the
        // driver reported none.
        for (const OdbcErrorRecord &error : errors)
            ShowError(error.message);
        if (errors.isEmpty())
            ShowError(QStringLiteral("The table could not be created."));
        return;
    }
    ShowInfo(QStringLiteral("Table successfully created"));
    const QString typed = txtTableName->text();
    Startover1Click();
    txtMain->clear();
    m_scriptComplete = false;
    // Set before the catalog is searched, so Execute returns true even when the new table is not
    // found there.
    m_tableCreated = true;
    if (m_diagram) {
        // The catalog holds the name as the server stored it: a name the
        // script quoted is stored as typed; in one typed with quotes, an
        // unquoted part is folded as the driver folds identifiers.
        QString owner, name;
        const bool typedQuoted = TableNameTypedQuoted(typed, m_connection->identifierQuote);
        // For a name typed without quotes, the mixed-case value and the empty quote string let it
        // through as typed.
        SplitTypedTableName(typed, m_connection->hasSchemaTerm,
                            typedQuoted ? m_connection->identifierCase : quint16(SQL_IC_MIXED),
                            typedQuoted ? m_connection->identifierQuote : QString(), &owner, &name);
        TDBTable table(m_connection);
        table.Open(m_plugin, owner, name, true);
        // The diagram hears only of a table that was found, under the owner and name the table
        // object reports. The message is a local variable, so the receiver has to copy what it
        // wants to keep before the send returns.
        if (table.IsFound()) {
            TTableNameMessage message{table.GetOwner(), table.GetName()};
            SendWindowMessage(m_diagram, 3031, 0, reinterpret_cast<qintptr>(&message));
        }
    }
    txtTableName->clear();
}

// Copies the whole script whatever is selected, and puts the cursor back where it was.
void TfrmNewTable::btnCopyToClipboardClick()
{
    int line = 0, index = 0;
    txtMain->getCursorPosition(&line, &index);
    QApplication::clipboard()->setText(txtMain->text());
    txtMain->setCursorPosition(line, index);
}

// Empties the cells of the current row but keeps the row itself, so the rows below do not move up.
// The flag stops the loop from posting a rebuild for each cell.
void TfrmNewTable::DeleteRow1Click()
{
    const int row = grdMain->currentRow();
    if (row < 0)
        return;
    m_selecting = true;
    for (int c = 0; c < ntcColumnCount; ++c)
        setCell(row, c, QString());
    m_selecting = false;
    hideLists();
    goToCell(row, ntcFieldName);
}

// Clears the cells, then lets ResetGrid cut the grid back to nine rows. The table name and script
// are not touched; btnCreateTableClick clears those itself.
void TfrmNewTable::Startover1Click()
{
    hideLists();
    m_selecting = true;
    grdMain->clearContents();
    m_selecting = false;
    ResetGrid();
}
