/*
 * Walks the user through exporting the result of a query to a text file or to a table, page by
 * page in one dialog. Execute calls Setup, which resets the fields and allocates a statement
 * handle on the source connection, and then runs the dialog modally. From there the Next and Back
 * handlers steer by two things: the page now shown and the option number from ExportOption. Next
 * checks a page and does its database work before it moves on, so the later pages rely on state
 * left by the earlier ones: the source handle, the second connection, the column mapping and the
 * INSERT text.
 */
#include "transfer/ui/frmexport.h"

#include "app/datafolder.h"
#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/textutil.h"
#include "app/ui/editorsettings.h"
#include "app/ui/frmsql.h"
#include "dbaccess/directdb.h"
#include "dbaccess/mthreads.h"
#include "dbaccess/namequoting.h"
#include "transfer/xferdata.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTemporaryFile>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

#include <atomic>

namespace {
const QString kCrLf = QStringLiteral("\r\n");

// Draws the mapping grid: navy current cell, struck-out rows the user
// switched off, silver rows without a result column.
class TMapDelegate : public QStyledItemDelegate
{
public:
    // The wizard is also the QObject parent, which matters because QTableWidget does not take
    // ownership of a delegate set on it: the wizard deletes this one.
    TMapDelegate(TfrmExport *wizard) : QStyledItemDelegate(wizard), wizard(wizard) {}
    // Paints the whole cell itself and does not call the base class, so the style's own selection
    // and focus marks do not appear. The state comes from the wizard's mapping on each paint, with
    // the grid row used directly as the mapping's row number; the two must therefore keep the same
    // order, and a change to the mapping shows once the grid repaints.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const TExportMapping &m = wizard->Mapping();
        const int row = index.row();
        // Compares the whole index, so a single cell turns navy, not its row. Its white text wins
        // over silver below, as grey on navy would be hard to read, while the strike-out still
        // applies to it.
        const bool current = wizard->grdMap->currentIndex() == index;
        painter->save();
        painter->fillRect(option.rect, current ? QColor(Qt::darkBlue) : option.palette.base().color());
        QFont font = option.font;
        font.setStrikeOut(m.StruckOut(row));
        painter->setFont(font);
        QColor text = Qt::black;
        if (current)
            text = Qt::white;
        else if (m.Silver(row))
            text = QColor(192, 192, 192);
        painter->setPen(text);
        painter->drawText(option.rect.adjusted(2, 2, -2, 0), Qt::AlignLeft | Qt::AlignTop,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }

private:
    TfrmExport *wizard;
};

// Makes a button that stays down when clicked. Nothing here makes a set of them exclusive: the
// click handlers raise the others by hand, which also lets the user click a pressed button up
// again and leave none down.
QToolButton *speedButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setCheckable(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMinimumWidth(90);
    return b;
}

QLabel *wrapLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}
} // namespace

// Builds the widgets and nothing more. The database side starts in Setup, which has to succeed
// before the pages can be used; Execute keeps that order.
TfrmExport::TfrmExport(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmExport"));
    setWindowTitle(QStringLiteral("Data Export Wizard"));
    resize(560, 420);
    BuildPages();
}

// The order matters: StopAndWait comes first, because a statement handle must not be freed while
// another thread may be using it. The null test covers a wizard whose Setup was not run or could
// not allocate the handle.
TfrmExport::~TfrmExport()
{
    StopAndWait(false);
    if (sourceStmt != SQL_NULL_HSTMT)
        SQLFreeHandle(SQL_HANDLE_STMT, sourceStmt);
}

// Creates every page and wires its signals. Some handlers run during this build, so the widgets
// they touch must exist before the call or signal that reaches them; keep that in mind when moving
// lines here.
void TfrmExport::BuildPages()
{
    auto *layout = new QVBoxLayout(this);
    pgcMain = new QStackedWidget(this);
    pgcMain->setObjectName(QStringLiteral("pgcMain"));
    layout->addWidget(pgcMain, 1);
    // Pages are later shown by pointer, not by index, so their order in the stack carries no
    // meaning except that the first one added is visible until ShowPage is called.
    auto page = [this](const char *name) {
        auto *w = new QWidget(pgcMain);
        w->setObjectName(QLatin1String(name));
        pgcMain->addWidget(w);
        return w;
    };

    // ---- opening ---------------------------------------------------------------
    tbOpening = page("tbOpening");
    {
        auto *v = new QVBoxLayout(tbOpening);
        btnNewTemplate = speedButton(tbOpening, "btnNewTemplate", QStringLiteral("New"));
        btnExistingTemplate = speedButton(tbOpening, "btnExistingTemplate", QStringLiteral("Existing"));
        auto *row1 = new QHBoxLayout;
        row1->addWidget(btnNewTemplate);
        row1->addWidget(wrapLabel(QStringLiteral("Create a new export template. You can save this new template for "
                                                 "future use. You must create a template if you wish to shedule a "
                                                 "task or access if from command line parameters."),
                                  tbOpening),
                        1);
        v->addLayout(row1);
        auto *row2 = new QHBoxLayout;
        row2->addWidget(btnExistingTemplate);
        row2->addWidget(wrapLabel(QStringLiteral("Use an existing template that you created previoiusly. "), tbOpening), 1);
        v->addLayout(row2);
        auto *row3 = new QHBoxLayout;
        cmbTemplate = new QComboBox(tbOpening);
        cmbTemplate->setObjectName(QStringLiteral("cmbTemplate"));
        cmbTemplate->setEditable(true);
        btnBrowseTemplate = new QPushButton(QStringLiteral("Bro&wse"), tbOpening);
        btnBrowseTemplate->setObjectName(QStringLiteral("btnBrowseTemplate"));
        row3->addWidget(cmbTemplate, 1);
        row3->addWidget(btnBrowseTemplate);
        v->addLayout(row3);
        v->addStretch(1);
        // setChecked does not emit clicked, so TemplateButtonClicked does not run here. That is
        // needed, as sourceQuery is still empty and its check would raise an error box from the
        // constructor. It is also why the two template fields are hidden by hand below.
        btnNewTemplate->setChecked(true);
        cmbTemplate->setVisible(false);
        btnBrowseTemplate->setVisible(false);
        connect(btnNewTemplate, &QToolButton::clicked, this, [this] { TemplateButtonClicked(btnNewTemplate); });
        connect(btnExistingTemplate, &QToolButton::clicked, this,
                [this] { TemplateButtonClicked(btnExistingTemplate); });
        connect(btnBrowseTemplate, &QPushButton::clicked, this, [this] { BrowseTemplate(true); });
    }

    // ---- option ----------------------------------------------------------------
    tbSelectOption = page("tbSelectOption");
    {
        auto *v = new QVBoxLayout(tbSelectOption);
        auto *group = new QGroupBox(QStringLiteral("Export Option"), tbSelectOption);
        auto *g = new QVBoxLayout(group);
        auto radio = [group](const char *name, const QString &caption) {
            auto *r = new QRadioButton(caption, group);
            r->setObjectName(QLatin1String(name));
            return r;
        };
        rdbTextFile = radio("rdbTextFile", QStringLiteral("Export to an external  text file"));
        rdbExistingCurrent = radio("rdbExistingCurrent", QStringLiteral("Export to an existing table in current database "));
        rdbNewCurrent = radio("rdbNewCurrent", QStringLiteral("Export to a new table in current database"));
        rdbExistingOther = radio("rdbExistingOther", QStringLiteral("Export to an existing table in another database"));
        rdbNewOther = radio("rdbNewOther", QStringLiteral("Export to a new table in another database"));
        lblTableName = new QLabel(QStringLiteral("New Table Name:"), group);
        txtTableName = new QLineEdit(group);
        txtTableName->setObjectName(QStringLiteral("txtTableName"));
        for (QRadioButton *r : {rdbTextFile, rdbExistingCurrent, rdbNewCurrent, rdbExistingOther, rdbNewOther}) {
            g->addWidget(r);
            // A change of choice toggles two buttons, the old one off and the new one on. Acting
            // on the one going on runs OptionClicked once per change, when ExportOption already
            // gives the new choice.
            connect(r, &QRadioButton::toggled, this, [this](bool on) {
                if (on)
                    OptionClicked();
            });
        }
        g->addWidget(lblTableName);
        g->addWidget(txtTableName);
        // This fires toggled and so runs OptionClicked at once, which uses the table name label,
        // its edit and all five radio buttons. It therefore has to stay below their creation.
        rdbTextFile->setChecked(true);
        v->addWidget(group);
        auto *note = new QPlainTextEdit(tbSelectOption);
        note->setReadOnly(true);
        note->setPlainText(QStringLiteral(
            "Please select the export option from the list. Depending on what option you \n"
            "choose, you will be asked different question in the following steps. Please \n"
            "note that in order to export to an existing table, the field order as well as \n"
            "number of colums must match the output columns generated by the query. "));
        v->addWidget(note);
        OptionClicked();
    }

    // ---- text file -------------------------------------------------------------
    tbTextFile = page("tbTextFile");
    {
        auto *v = new QVBoxLayout(tbTextFile);
        auto *group = new QGroupBox(QStringLiteral("Text File Information"), tbTextFile);
        auto *g = new QGridLayout(group);
        txtFileName = new QLineEdit(group);
        txtFileName->setObjectName(QStringLiteral("txtFileName"));
        txtFileLocation = new QLineEdit(group);
        txtFileLocation->setObjectName(QStringLiteral("txtFileLocation"));
        btnBrowse = new QPushButton(QStringLiteral("Browse..."), group);
        btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
        cmbFieldSeparator = new QComboBox(group);
        cmbFieldSeparator->setObjectName(QStringLiteral("cmbFieldSeparator"));
        // Editable, so that a separator missing from the list can be typed. The list itself is
        // filled in Setup.
        cmbFieldSeparator->setEditable(true);
        txtEnclosure = new QLineEdit(QStringLiteral("\""), group);
        txtEnclosure->setObjectName(QStringLiteral("txtEnclosure"));
        g->addWidget(new QLabel(QStringLiteral("File Name"), group), 0, 0);
        g->addWidget(txtFileName, 0, 1, 1, 2);
        g->addWidget(new QLabel(QStringLiteral("File Location"), group), 1, 0);
        g->addWidget(txtFileLocation, 1, 1);
        g->addWidget(btnBrowse, 1, 2);
        g->addWidget(new QLabel(QStringLiteral("Field Separator Chararcter(s)"), group), 2, 0);
        g->addWidget(cmbFieldSeparator, 2, 1, 1, 2);
        g->addWidget(new QLabel(QStringLiteral("Enclosure Character"), group), 3, 0);
        g->addWidget(txtEnclosure, 3, 1, 1, 2);
        chkIncludeFieldTitles = new QCheckBox(QStringLiteral("Include column titles in the first row"), group);
        chkIncludeFieldTitles->setObjectName(QStringLiteral("chkIncludeFieldTitles"));
        chkFixedLength = new QCheckBox(QStringLiteral("Make columns fixed length"), group);
        chkFixedLength->setObjectName(QStringLiteral("chkFixedLength"));
        chkReplaceNulls = new QCheckBox(QStringLiteral("Replace null values with the string NULL"), group);
        chkReplaceNulls->setObjectName(QStringLiteral("chkReplaceNulls"));
        g->addWidget(chkIncludeFieldTitles, 4, 0, 1, 3);
        g->addWidget(chkFixedLength, 5, 0, 1, 3);
        g->addWidget(chkReplaceNulls, 6, 0, 1, 3);
        v->addWidget(group);
        v->addStretch(1);
        connect(btnBrowse, &QPushButton::clicked, this, &TfrmExport::BrowseTextFile);
    }

    // ---- table list --------------------------------------------------------------
    tbPickTable = page("tbPickTable");
    {
        auto *v = new QVBoxLayout(tbPickTable);
        v->addWidget(new QLabel(QStringLiteral("Select Target Table"), tbPickTable));
        lstTables = new QListWidget(tbPickTable);
        lstTables->setObjectName(QStringLiteral("lstTables"));
        lstTables->setSortingEnabled(true);
        lstTables->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        v->addWidget(lstTables, 1);
        v->addWidget(new QLabel(QStringLiteral("Tip:"), tbPickTable));
        v->addWidget(wrapLabel(QStringLiteral("If the number of fields in the target table is not same as the source "
                                              "query, you will be able to pick the fields in the next screen."),
                               tbPickTable));
    }

    // ---- CREATE TABLE ------------------------------------------------------------
    tbInsertQuery = page("tbInsertQuery");
    {
        auto *v = new QVBoxLayout(tbInsertQuery);
        v->addWidget(wrapLabel(QStringLiteral("Please verify that the query is correct. You may add any primary/"
                                              "foreign key constraints or any default values for the table"),
                               tbInsertQuery));
        txtInsertQuery = new QsciScintilla(tbInsertQuery);
        txtInsertQuery->setObjectName(QStringLiteral("txtInsertQuery"));
        v->addWidget(txtInsertQuery, 1);
    }

    // ---- mapping -------------------------------------------------------------------
    tbMapCols = page("tbMapCols");
    {
        auto *v = new QVBoxLayout(tbMapCols);
        v->addWidget(wrapLabel(QStringLiteral("Please make sure that the input and output fields are mapped correctly. "
                                              "Both the order as well as type is important for data transfer."),
                               tbMapCols));
        auto *heads = new QHBoxLayout;
        heads->addWidget(new QLabel(QStringLiteral("Columns returned by query"), tbMapCols));
        heads->addWidget(new QLabel(QStringLiteral("Columns in target table"), tbMapCols));
        v->addLayout(heads);
        auto *row = new QHBoxLayout;
        grdMap = new QTableWidget(10, 3, tbMapCols);
        grdMap->setObjectName(QStringLiteral("grdMap"));
        grdMap->horizontalHeader()->setVisible(false);
        grdMap->verticalHeader()->setVisible(false);
        grdMap->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grdMap->setSelectionMode(QAbstractItemView::SingleSelection);
        grdMap->setItemDelegate(new TMapDelegate(this));
        // The third column appears in debug mode alone, and its width is taken from the second so
        // that the total stays the same: 161 + 151 + 10 = 322 with it, 161 + 161 = 322 without.
        // The mode is read once here, so switching it later does not alter a wizard that is
        // already built.
        const bool debug = GlobalDebugMode.load();
        grdMap->setColumnWidth(0, 161);
        grdMap->setColumnWidth(1, debug ? 151 : 161);
        grdMap->setColumnWidth(2, debug ? 10 : 0);
        grdMap->setColumnHidden(2, !debug);
        row->addWidget(grdMap, 1);
        auto *buttons = new QVBoxLayout;
        btnUp = new QToolButton(tbMapCols);
        btnUp->setObjectName(QStringLiteral("btnUp"));
        btnUp->setArrowType(Qt::UpArrow);
        btnDown = new QToolButton(tbMapCols);
        btnDown->setObjectName(QStringLiteral("btnDown"));
        btnDown->setArrowType(Qt::DownArrow);
        buttons->addWidget(btnUp);
        buttons->addWidget(btnDown);
        buttons->addStretch(1);
        row->addLayout(buttons);
        v->addLayout(row, 1);
        auto *tip = new QHBoxLayout;
        auto *dbl = new QLabel(QStringLiteral("Double click"), tbMapCols);
        QFont bold = dbl->font();
        bold.setBold(true);
        dbl->setFont(bold);
        tip->addWidget(dbl);
        tip->addWidget(new QLabel(QStringLiteral("to ignore any field in the result set."), tbMapCols), 1);
        v->addLayout(tip);
        connect(btnUp, &QToolButton::clicked, this, &TfrmExport::btnUpClick);
        connect(btnDown, &QToolButton::clicked, this, &TfrmExport::btnDownClick);
        connect(grdMap, &QTableWidget::cellDoubleClicked, this, &TfrmExport::grdMapDblClick);
    }

    // ---- run or save ---------------------------------------------------------------
    tbSaveTmp = page("tbSaveTmp");
    {
        auto *v = new QVBoxLayout(tbSaveTmp);
        btnRunOnly = speedButton(tbSaveTmp, "btnRunOnly", QStringLiteral("Run Only"));
        btnSaveOnly = speedButton(tbSaveTmp, "btnSaveOnly", QStringLiteral("Save Only"));
        btnRunAndSave = speedButton(tbSaveTmp, "btnRunAndSave", QStringLiteral("Run && Save"));
        // The texts are matched to the buttons by position in the loop below, so both lists must
        // keep the same order and length.
        const QString texts[] = {
            QStringLiteral("Run the transfer rountine. DO NOT save the template. I will not need this export "
                           "template in the future."),
            QStringLiteral("Do not run the export routine. Only SAVE the template file. I will use this template "
                           "later on."),
            QStringLiteral("Run the transfer routine and SAVE the template so that I can use it in the future."),
        };
        int i = 0;
        for (QToolButton *b : {btnRunOnly, btnSaveOnly, btnRunAndSave}) {
            auto *row = new QHBoxLayout;
            row->addWidget(b);
            row->addWidget(wrapLabel(texts[i++], tbSaveTmp), 1);
            v->addLayout(row);
            // The click has already flipped b itself, so the handler leaves b alone and raises the
            // other two. Doing that with setChecked emits no clicked signal, so the handlers do
            // not call each other. Clicking the pressed button leaves all three up, a state
            // btnNextClick refuses.
            connect(b, &QToolButton::clicked, this, [this, b] {
                // One group in which all may be up.
                for (QToolButton *other : {btnRunOnly, btnSaveOnly, btnRunAndSave}) {
                    if (other != b)
                        other->setChecked(false);
                }
                RunButtonClicked();
            });
        }
        btnRunOnly->setChecked(true);
        auto *row = new QHBoxLayout;
        lblSaveTemplate = new QLabel(QStringLiteral("Template file:"), tbSaveTmp);
        txtSaveTemplate = new QLineEdit(tbSaveTmp);
        txtSaveTemplate->setObjectName(QStringLiteral("txtSaveTemplate"));
        btnBrowse2 = new QPushButton(QStringLiteral("Bro&wse"), tbSaveTmp);
        btnBrowse2->setObjectName(QStringLiteral("btnBrowse2"));
        row->addWidget(lblSaveTemplate);
        row->addWidget(txtSaveTemplate, 1);
        row->addWidget(btnBrowse2);
        v->addLayout(row);
        v->addStretch(1);
        connect(btnBrowse2, &QPushButton::clicked, this, [this] { BrowseTemplate(false); });
        // The setChecked above emits no clicked signal, so the handler is called directly to hide
        // the template file fields that Run Only does not need. It must come after those fields
        // are created.
        RunButtonClicked();
    }

    // ---- summary -------------------------------------------------------------------
    tbSummary = page("tbSummary");
    {
        auto *v = new QVBoxLayout(tbSummary);
        v->addWidget(new QLabel(QStringLiteral("Export Summary"), tbSummary));
        txtSummary = new QPlainTextEdit(tbSummary);
        txtSummary->setObjectName(QStringLiteral("txtSummary"));
        txtSummary->setReadOnly(true);
        v->addWidget(txtSummary, 1);
        lblProgress1 = new QLabel(tbSummary);
        lblProgress1->setObjectName(QStringLiteral("lblProgress1"));
        lblProgress2 = new QLabel(tbSummary);
        lblProgress2->setObjectName(QStringLiteral("lblProgress2"));
        v->addWidget(lblProgress1);
        v->addWidget(lblProgress2);
        btnModifyQuery = new QPushButton(QStringLiteral("Modify Query"), tbSummary);
        btnModifyQuery->setObjectName(QStringLiteral("btnModifyQuery"));
        btnModifyQuery->setVisible(false);
        v->addWidget(btnModifyQuery, 0, Qt::AlignLeft);
        connect(btnModifyQuery, &QPushButton::clicked, this, &TfrmExport::btnModifyQueryClick);
    }

    // ---- bottom panel ----------------------------------------------------------------
    auto *bottom = new QHBoxLayout;
    btnCancel = new QPushButton(QStringLiteral("&Close"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnBack = new QPushButton(QStringLiteral("&Back"), this);
    btnBack->setObjectName(QStringLiteral("btnBack"));
    btnNext = new QPushButton(QStringLiteral("&Next"), this);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnFinish = new QPushButton(QStringLiteral("&Finish"), this);
    btnFinish->setObjectName(QStringLiteral("btnFinish"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a text field
    // could then press one of these four, closing the wizard or moving it on unasked.
    for (QPushButton *b : {btnCancel, btnBack, btnNext, btnFinish})
        b->setAutoDefault(false);
    bottom->addWidget(btnCancel);
    bottom->addStretch(1);
    bottom->addWidget(btnBack);
    bottom->addWidget(btnNext);
    bottom->addWidget(btnFinish);
    layout->addLayout(bottom);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmExport::btnCancelClick);
    connect(btnBack, &QPushButton::clicked, this, &TfrmExport::btnBackClick);
    connect(btnNext, &QPushButton::clicked, this, &TfrmExport::btnNextClick);
    connect(btnFinish, &QPushButton::clicked, this, &TfrmExport::btnFinishClick);
}

// Puts the wizard into its starting state and returns false when the source is null or not
// connected, or when no statement handle can be had; Execute then does not open the dialog. A
// non-null second means that the target is known beforehand: the wizard starts on the option page
// with the table name filled in and the choices for a text file or the current database switched
// off.
bool TfrmExport::Setup(const QString &query, TDirectDB *sourceDb, TDirectDB *second, const TExportTableName &table,
                       bool targetExists)
{
    sourceQuery = query;
    source = sourceDb;
    // A null source is tolerated here, so that the fields below are still reset; it is refused
    // with a message further down, before the first use of its connection.
    if (source) {
        sourceUser = source->User();
        sourcePassword = source->Password();
        sourceDsn = source->DataSource();
    }
    ShowPage(tbOpening);
    SetButtons(false, true, false);
    txtFileLocation->clear();
    txtFileName->clear();
    lblProgress1->clear();
    lblProgress2->clear();
    // Cleared first so that a second Setup does not list the separators twice. The first entry,
    // {TAB}, becomes the default; the entries in braces are placeholders for characters that would
    // be hard to see or type in the box.
    cmbFieldSeparator->clear();
    cmbFieldSeparator->addItems({QStringLiteral("{TAB}"), QStringLiteral("{SPACE}"), QStringLiteral("{NONE}"),
                                 QStringLiteral(","), QStringLiteral("|"), QStringLiteral("||")});
    cmbFieldSeparator->setCurrentIndex(0);
    ApplyEditorSettings(txtInsertQuery);
    if (!source || !source->connected) {
        ShowError(QStringLiteral("The query window is not connected"));
        return false;
    }
    // The handle belongs to the source connection and stays allocated until the destructor. Under
    // ODBC, disconnecting also drops the statements of a connection, so the source has to stay
    // connected for as long as the wizard lives.
    const SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, source->ConnectionHandle(), &sourceStmt);
    if (!SQL_SUCCEEDED(rc)) {
        source->ReportErrors(rc, SQL_HANDLE_DBC, source->ConnectionHandle(), 0, true);
        // Reset so that the destructor does not try to free a handle that was not allocated.
        sourceStmt = SQL_NULL_HSTMT;
        return false;
    }
    const TTemplateHistory history = LoadTemplateHistory();
    cmbTemplate->clear();
    cmbTemplate->addItems(history.entries);
    // The last used template is selected if it is still in the list. The match is exact and
    // case-sensitive; without one the box is left as addItems set it.
    if (!history.last.trimmed().isEmpty()) {
        const int at = cmbTemplate->findText(history.last);
        if (at >= 0)
            cmbTemplate->setCurrentIndex(at);
    }
    if (second) {
        droppedTable = true;
        secondUser = second->User();
        secondPassword = second->Password();
        secondDsn = second->DataSource();
        TExportTableName shown = table;
        // A database without schemas gets no owner, since a name like owner.table would not be
        // valid there. The cleared copy goes both to newTable and to the text box, so the two
        // agree.
        if (!second->hasSchemaTerm)
            shown.owner.clear();
        newTable = shown;
        // Quoted where needed, so that it reads back as owner and name.
        txtTableName->setText(QuotedTableName(second, shown.owner, shown.name, true));
        (targetExists ? rdbExistingOther : rdbNewOther)->setChecked(true);
        // Done after the radio button above has been chosen. Disabling a button does not change
        // which one is checked, so the options left to the user are the two for another database.
        rdbTextFile->setEnabled(false);
        rdbExistingCurrent->setEnabled(false);
        rdbNewCurrent->setEnabled(false);
        secondDatabase = second->GetDatabaseName();
        ShowPage(tbSelectOption);
        SetButtons(true, true, false);
        // The opening page is skipped in this mode, but other code still asks which template
        // button is down: Back on the summary page would otherwise be able to lead to the opening
        // page.
        btnNewTemplate->setChecked(true);
    }
    return true;
}

// Blocks until the dialog is closed, so both connections passed in must stay valid for that whole
// time. If Setup fails, the dialog does not appear.
void TfrmExport::Execute(const QString &query, TDirectDB *sourceDb, TDirectDB *second, const TExportTableName &table,
                         bool targetExists)
{
    if (!Setup(query, sourceDb, second, table, targetExists))
        return;
    exec();
}

// Turns the radio buttons into the number that the rest of the wizard branches on: 1 text file, 2
// existing table and 3 new table in the current database, 4 existing and 5 new table in another
// one. So 2 and 4 lead to the table list, while 3 and 5 need a table name and a CREATE TABLE. With
// no button checked the answer is 1.
int TfrmExport::ExportOption() const
{
    if (rdbExistingCurrent->isChecked())
        return 2;
    if (rdbNewCurrent->isChecked())
        return 3;
    if (rdbExistingOther->isChecked())
        return 4;
    if (rdbNewOther->isChecked())
        return 5;
    return 1;
}

void TfrmExport::ShowPage(QWidget *page)
{
    pgcMain->setCurrentWidget(page);
}

// Nothing else here ties these states to the page shown. A handler that changes the page without
// calling this keeps the previous states, which is correct as long as both pages want the same
// ones, as with the text file and run-or-save pages (Back and Next on, Finish off).
void TfrmExport::SetButtons(bool back, bool next, bool finish)
{
    btnBack->setEnabled(back);
    btnNext->setEnabled(next);
    btnFinish->setEnabled(finish);
}

// Shows the table name fields for options 3 and 5 and moves them under the chosen radio button.
// One label and one edit serve both options, so a name typed for one is still there after
// switching to the other.
void TfrmExport::OptionClicked()
{
    const int option = ExportOption();
    const bool named = option == 3 || option == 5;
    lblTableName->setVisible(named);
    txtTableName->setVisible(named);
    // Beneath the chosen option.
    if (auto *box = qobject_cast<QVBoxLayout *>(lblTableName->parentWidget()->layout())) {
        // For options 1, 2 and 4 this gives rdbNewOther as well; the fields are hidden then, so
        // their place does not matter.
        QRadioButton *chosen = option == 3 ? rdbNewCurrent : rdbNewOther;
        box->removeWidget(lblTableName);
        box->removeWidget(txtTableName);
        // Looked up after the two removals, so that the fields do not count in the position. The
        // radio buttons then sit at 0 to 4: option 3 finds its button at 2 and puts the fields at
        // 3 and 4, option 5 finds it at 4 and puts them at 5 and 6.
        const int at = box->indexOf(chosen) + 1;
        box->insertWidget(at, lblTableName);
        box->insertWidget(at + 1, txtTableName);
    }
}

// Runs after the click has already changed the button's state, so isChecked tells whether New has
// just been pressed or released. When the query is refused, New goes up again and neither button
// is down, which btnNextClick will not let pass.
void TfrmExport::TemplateButtonClicked(QToolButton *button)
{
    if (button == btnNewTemplate) {
        btnExistingTemplate->setChecked(false);
        if (btnNewTemplate->isChecked()) {
            const QString trimmed = sourceQuery.trimmed();
            // Leading blanks and letter case do not count: "  Select * from t" gives "select" and
            // passes. An UPDATE brings up the question, but so does a query that starts with WITH
            // or a comment, though it may return rows; the user can answer Yes and go on.
            if (trimmed.isEmpty()) {
                ShowError(QStringLiteral("Before creating a new template, you must have a SELECT \n"
                                         "statement in the query window. Close the export wizard and first write a \n"
                                         "SELECT query."));
                btnNewTemplate->setChecked(false);
            } else if (trimmed.left(6).toLower() != QLatin1String("select")
                       && !AskYesNo(QStringLiteral(
                           "You should only export data based on a result from a SELECT query.\n"
                           "If you try run export routines on a query that manipulates data,\n"
                           "the source database will get updated but nothing will be transferred\n"
                           "to the target. Do you wish to continue?"))) {
                btnNewTemplate->setChecked(false);
            }
        }
    } else {
        btnNewTemplate->setChecked(false);
    }
    const bool existing = btnExistingTemplate->isChecked();
    cmbTemplate->setVisible(existing);
    btnBrowseTemplate->setVisible(existing);
}

// Hides the template fields without clearing them, so a file name typed for a saving mode is back
// when such a mode is chosen again.
void TfrmExport::RunButtonClicked()
{
    const bool saving = btnSaveOnly->isChecked() || btnRunAndSave->isChecked();
    lblSaveTemplate->setVisible(saving);
    txtSaveTemplate->setVisible(saving);
    btnBrowse2->setVisible(saving);
}

// Splits the chosen path between the name and location boxes. Cancelling leaves both as they were.
void TfrmExport::BrowseTextFile()
{
    QFileDialog dlgSave(this, QStringLiteral("Export File Name"));
    dlgSave.setObjectName(QStringLiteral("dlgSave"));
    dlgSave.setOption(QFileDialog::DontUseNativeDialog, true);
    dlgSave.setAcceptMode(QFileDialog::AcceptSave);
    dlgSave.setNameFilter(QStringLiteral("Text Files (*.txt)"));
    // Added when the name typed has no extension: orders becomes orders.txt.
    dlgSave.setDefaultSuffix(QStringLiteral("txt"));
    if (dlgSave.exec() != QDialog::Accepted || dlgSave.selectedFiles().isEmpty())
        return;
    const QString file = dlgSave.selectedFiles().constFirst();
    txtFileName->setText(ExtractNamePart(file));
    txtFileLocation->setText(ExtractFolderPart(file));
}

// Serves two pages: with forCombo the path goes to the box for an existing template, otherwise to
// the one naming the file to save. The dialog keeps the default file mode, which accepts a name
// that does not exist yet, as a new template needs; btnNextClick checks separately that an
// existing template is really a file.
void TfrmExport::BrowseTemplate(bool forCombo)
{
    QFileDialog dlgOpen(this, QStringLiteral("Export Template File"));
    dlgOpen.setObjectName(QStringLiteral("dlgOpen"));
    dlgOpen.setOption(QFileDialog::DontUseNativeDialog, true);
    dlgOpen.setNameFilter(QStringLiteral("Tabrix Export Template (*.qet)"));
    dlgOpen.setDefaultSuffix(QStringLiteral("qet"));
    if (dlgOpen.exec() != QDialog::Accepted || dlgOpen.selectedFiles().isEmpty())
        return;
    const QString file = dlgOpen.selectedFiles().constFirst();
    if (forCombo)
        cmbTemplate->setCurrentText(file);
    else
        txtSaveTemplate->setText(file);
}

// ---- Next and Back -----------------------------------------------------------------

void TfrmExport::btnNextClick()
{
    // Each branch checks its page, does the work the next page depends on, and moves on last, so a
    // failure leaves the user where the input can be corrected. After the option page there are
    // three routes: text file; table list, then mapping; or CREATE TABLE, then mapping. All three
    // meet at the run-or-save page and end in the summary.
    QWidget *page = pgcMain->currentWidget();
    const int option = ExportOption();
    if (page == tbOpening) {
        if (!btnNewTemplate->isChecked() && !btnExistingTemplate->isChecked()) {
            ShowError(QStringLiteral("Please select either a new or existing template"));
            return;
        }
        if (btnExistingTemplate->isChecked()) {
            const QString file = cmbTemplate->currentText().trimmed();
            if (file.isEmpty()) {
                ShowError(QStringLiteral("Please provide the template file name"));
                return;
            }
            if (!QFileInfo(file).isFile()) {
                ShowError(QStringLiteral("Invalid path for template file name"));
                return;
            }
            // Reached once the file is known to exist, so a mistyped path does not get into the
            // history. The current text is passed separately because the box is editable and the
            // text may not be among its items.
            QStringList entries;
            for (int i = 0; i < cmbTemplate->count(); ++i)
                entries << cmbTemplate->itemText(i);
            SaveTemplateHistory(entries, cmbTemplate->currentText());
            ShowSummary();
            ShowPage(tbSummary);
            SetButtons(true, false, true);
            return;
        }
        ShowPage(tbSelectOption);
        SetButtons(true, true, false);
        return;
    }
    if (page == tbSelectOption) {
        if (option == 1) {
            ShowPage(tbTextFile);
            SetButtons(true, true, false);
            return;
        }
        if (option == 2 || option == 4) {
            // Read before the connect call, because it asks about the connection left by an
            // earlier visit. If that one was made for the same option, the list is not filled
            // again; a change between options 2 and 4 makes this false and the list is reloaded.
            const bool wasOpen = secondDb && secondOption == option;
            if (!ConnectSecondDatabase())
                return;
            if (!wasOpen)
                FillTargetTableList();
            ShowPage(tbPickTable);
            SetButtons(true, true, false);
            return;
        }
        if (txtTableName->text().trimmed().isEmpty()) {
            ShowInfo(QStringLiteral("Please provide the table name"));
            return;
        }
        // The table made for this name already: it is picked, not made again.
        if (createdOption == option && createdName == txtTableName->text() && secondDb && secondOption == option) {
            // This is the way forward after going Back from the mapping of a new table. Carrying
            // on instead would propose a CREATE TABLE for a table that already exists. The name is
            // compared exactly, so any edit to it, even of case, counts as another table.
            ListNewTableAlone();
            ShowPage(tbPickTable);
            SetButtons(true, true, false);
            return;
        }
        // The source is described before the target is connected and the table prepared, so a
        // query that cannot be described stops the step early. For an existing table this waits
        // until a table has been picked.
        if (!DescribeSource(true))
            return;
        if (!ConnectSecondDatabase())
            return;
        if (!PrepareNewTable())
            return;
        ShowPage(tbInsertQuery);
        SetButtons(true, true, false);
        return;
    }
    if (page == tbTextFile) {
        ShowPage(tbSaveTmp);
        return;
    }
    if (page == tbInsertQuery) {
        // The name check comes first and short-circuits: if it refuses, the CREATE TABLE is not
        // run.
        if (!CheckCreateTableName() || !RunCreateTable())
            return;
        if (!FillTargetColumns())
            return;
        ShowPage(tbMapCols);
        return;
    }
    if (page == tbPickTable) {
        // Both tests are needed: a Qt list can have a current item, the one with the keyboard
        // focus, that is not selected.
        if (!lstTables->currentItem() || !lstTables->currentItem()->isSelected()) {
            ShowInfo(QStringLiteral("Please select a target table."));
            return;
        }
        if (!DescribeSource(false))
            return;
        if (!FillTargetColumns())
            return;
        ShowPage(tbMapCols);
        return;
    }
    if (page == tbMapCols) {
        ShowPage(tbSaveTmp);
        return;
    }
    if (page == tbSaveTmp) {
        if (!btnRunOnly->isChecked() && !btnSaveOnly->isChecked() && !btnRunAndSave->isChecked()) {
            ShowError(QStringLiteral("Please select an option before proceeding"));
            return;
        }
        if (!btnRunOnly->isChecked() && txtSaveTemplate->text().trimmed().isEmpty()) {
            ShowError(QStringLiteral("Please specify a name for template file"));
            return;
        }
        // Rebuilt on each pass through this page, so changes made to the mapping after going Back
        // reach the INSERT. A text file has neither a target table nor a second connection to
        // build it from.
        if (option != 1) {
            TExportTableName table;
            SelectedTable(&table);
            insertSql = BuildInsertStatement(secondDb.get(), table, mapping.InsertColumns());
        }
        if (!ShowSummary())
            return;
        ShowPage(tbSummary);
        // The summary is where Finish becomes available and Next is switched off.
        SetButtons(true, false, true);
    }
}

// Changes the page and the buttons but undoes nothing: a table already created stays in the
// database, and the second connection stays open for the next way forward.
void TfrmExport::btnBackClick()
{
    QWidget *page = pgcMain->currentWidget();
    const int option = ExportOption();
    if (page == tbSelectOption) {
        // The opening page is not part of the route when the target was given to Setup, so Back
        // does nothing here.
        if (droppedTable)
            return;
        SetButtons(false, true, false);
        ShowPage(tbOpening);
    } else if (page == tbTextFile || page == tbPickTable || page == tbInsertQuery) {
        ShowPage(tbSelectOption);
    } else if (page == tbMapCols) {
        // For a new table the statement has run: its list holds the new table alone.
        ShowPage(tbPickTable);
    } else if (page == tbSummary) {
        // An existing template jumped from the opening page straight to the summary, so Back has
        // to make the same jump instead of showing pages that were not filled in.
        if (btnExistingTemplate->isChecked()) {
            ShowPage(tbOpening);
            SetButtons(false, true, false);
        } else {
            ShowPage(tbSaveTmp);
            SetButtons(true, true, false);
        }
    } else if (page == tbSaveTmp) {
        SetButtons(true, true, false);
        // Mapping applies to table targets; for option 1 the page before this one was the text
        // file page.
        ShowPage(option == 1 ? tbTextFile : tbMapCols);
    }
}
