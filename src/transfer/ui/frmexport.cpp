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

// What the worker and the wizard share while a transfer runs.
struct TExportRunState {
    std::stop_source stop;
    std::atomic<bool> done{false};
    TExpFmt fmt{QString(), '0'};
    bool ok = false;
    bool stopped = false;
    qint64 arrived = 0;
};

namespace {
const QString kCrLf = QStringLiteral("\r\n");

// Runs one template with the transfer engine; its texts go to the wizard
// queued, as copies.
class TExportTask : public ManualThreadTask
{
public:
    TExportTask(std::shared_ptr<TExportRunState> state, TfrmExport *window)
        : state(std::move(state)), window(window)
    {
    }
    void Execute() override
    {
        TfrmExport *w = window;
        TXFerData engine([w](int kind, const QString &text) {
            const QString copy = text;
            QMetaObject::invokeMethod(w, [w, kind, copy] { w->OnExportProgress(kind, copy); }, Qt::QueuedConnection);
        });
        engine.SetStopToken(state->stop.get_token());
        state->ok = engine.Run(&state->fmt);
        state->arrived = engine.Counts().arrived;
        state->stopped = engine.Stopped();
        state->done = true;
    }

private:
    std::shared_ptr<TExportRunState> state;
    TfrmExport *window;
};

// Draws the mapping grid: navy current cell, struck-out rows the user
// switched off, silver rows without a result column.
class TMapDelegate : public QStyledItemDelegate
{
public:
    TMapDelegate(TfrmExport *wizard) : QStyledItemDelegate(wizard), wizard(wizard) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const TExportMapping &m = wizard->Mapping();
        const int row = index.row();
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

TfrmExport::TfrmExport(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmExport"));
    setWindowTitle(QStringLiteral("Data Export Wizard"));
    resize(560, 420);
    BuildPages();
}

TfrmExport::~TfrmExport()
{
    StopAndWait(false);
    if (sourceStmt != SQL_NULL_HSTMT)
        SQLFreeHandle(SQL_HANDLE_STMT, sourceStmt);
}

void TfrmExport::BuildPages()
{
    auto *layout = new QVBoxLayout(this);
    pgcMain = new QStackedWidget(this);
    pgcMain->setObjectName(QStringLiteral("pgcMain"));
    layout->addWidget(pgcMain, 1);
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
            connect(r, &QRadioButton::toggled, this, [this](bool on) {
                if (on)
                    OptionClicked();
            });
        }
        g->addWidget(lblTableName);
        g->addWidget(txtTableName);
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

bool TfrmExport::Setup(const QString &query, TDirectDB *sourceDb, TDirectDB *second, const TExportTableName &table,
                       bool targetExists)
{
    sourceQuery = query;
    source = sourceDb;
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
    cmbFieldSeparator->clear();
    cmbFieldSeparator->addItems({QStringLiteral("{TAB}"), QStringLiteral("{SPACE}"), QStringLiteral("{NONE}"),
                                 QStringLiteral(","), QStringLiteral("|"), QStringLiteral("||")});
    cmbFieldSeparator->setCurrentIndex(0);
    ApplyEditorSettings(txtInsertQuery);
    if (!source || !source->connected) {
        ShowError(QStringLiteral("The query window is not connected"));
        return false;
    }
    const SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, source->ConnectionHandle(), &sourceStmt);
    if (!SQL_SUCCEEDED(rc)) {
        source->ReportErrors(rc, SQL_HANDLE_DBC, source->ConnectionHandle(), 0, true);
        sourceStmt = SQL_NULL_HSTMT;
        return false;
    }
    const TTemplateHistory history = LoadTemplateHistory();
    cmbTemplate->clear();
    cmbTemplate->addItems(history.entries);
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
        if (!second->hasSchemaTerm)
            shown.owner.clear();
        newTable = shown;
        // Quoted where needed, so that it reads back as owner and name.
        txtTableName->setText(QuotedTableName(second, shown.owner, shown.name, true));
        (targetExists ? rdbExistingOther : rdbNewOther)->setChecked(true);
        rdbTextFile->setEnabled(false);
        rdbExistingCurrent->setEnabled(false);
        rdbNewCurrent->setEnabled(false);
        secondDatabase = second->GetDatabaseName();
        ShowPage(tbSelectOption);
        SetButtons(true, true, false);
        btnNewTemplate->setChecked(true);
    }
    return true;
}

void TfrmExport::Execute(const QString &query, TDirectDB *sourceDb, TDirectDB *second, const TExportTableName &table,
                         bool targetExists)
{
    if (!Setup(query, sourceDb, second, table, targetExists))
        return;
    exec();
}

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

void TfrmExport::SetButtons(bool back, bool next, bool finish)
{
    btnBack->setEnabled(back);
    btnNext->setEnabled(next);
    btnFinish->setEnabled(finish);
}

void TfrmExport::OptionClicked()
{
    const int option = ExportOption();
    const bool named = option == 3 || option == 5;
    lblTableName->setVisible(named);
    txtTableName->setVisible(named);
    // Beneath the chosen option.
    if (auto *box = qobject_cast<QVBoxLayout *>(lblTableName->parentWidget()->layout())) {
        QRadioButton *chosen = option == 3 ? rdbNewCurrent : rdbNewOther;
        box->removeWidget(lblTableName);
        box->removeWidget(txtTableName);
        const int at = box->indexOf(chosen) + 1;
        box->insertWidget(at, lblTableName);
        box->insertWidget(at + 1, txtTableName);
    }
}

void TfrmExport::TemplateButtonClicked(QToolButton *button)
{
    if (button == btnNewTemplate) {
        btnExistingTemplate->setChecked(false);
        if (btnNewTemplate->isChecked()) {
            const QString trimmed = sourceQuery.trimmed();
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

void TfrmExport::RunButtonClicked()
{
    const bool saving = btnSaveOnly->isChecked() || btnRunAndSave->isChecked();
    lblSaveTemplate->setVisible(saving);
    txtSaveTemplate->setVisible(saving);
    btnBrowse2->setVisible(saving);
}

void TfrmExport::BrowseTextFile()
{
    QFileDialog dlgSave(this, QStringLiteral("Export File Name"));
    dlgSave.setObjectName(QStringLiteral("dlgSave"));
    dlgSave.setOption(QFileDialog::DontUseNativeDialog, true);
    dlgSave.setAcceptMode(QFileDialog::AcceptSave);
    dlgSave.setNameFilter(QStringLiteral("Text Files (*.txt)"));
    dlgSave.setDefaultSuffix(QStringLiteral("txt"));
    if (dlgSave.exec() != QDialog::Accepted || dlgSave.selectedFiles().isEmpty())
        return;
    const QString file = dlgSave.selectedFiles().constFirst();
    txtFileName->setText(ExtractNamePart(file));
    txtFileLocation->setText(ExtractFolderPart(file));
}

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
            ListNewTableAlone();
            ShowPage(tbPickTable);
            SetButtons(true, true, false);
            return;
        }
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
        if (!CheckCreateTableName() || !RunCreateTable())
            return;
        if (!FillTargetColumns())
            return;
        ShowPage(tbMapCols);
        return;
    }
    if (page == tbPickTable) {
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
        if (option != 1) {
            TExportTableName table;
            SelectedTable(&table);
            insertSql = BuildInsertStatement(secondDb.get(), table, mapping.InsertColumns());
        }
        if (!ShowSummary())
            return;
        ShowPage(tbSummary);
        SetButtons(true, false, true);
    }
}

void TfrmExport::btnBackClick()
{
    QWidget *page = pgcMain->currentWidget();
    const int option = ExportOption();
    if (page == tbSelectOption) {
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
        if (btnExistingTemplate->isChecked()) {
            ShowPage(tbOpening);
            SetButtons(false, true, false);
        } else {
            ShowPage(tbSaveTmp);
            SetButtons(true, true, false);
        }
    } else if (page == tbSaveTmp) {
        SetButtons(true, true, false);
        ShowPage(option == 1 ? tbTextFile : tbMapCols);
    }
}

// ---- database targets ----------------------------------------------------------------

bool TfrmExport::ConnectSecondDatabase()
{
    const int option = ExportOption();
    if (secondDb && secondOption != option)
        secondDb.reset();
    if (secondDb)
        return true;
    SetBusyCursor(true);
    // The known login first, without asking; the login dialog only when
    // there is none or it fails.
    const bool other = option == 4 || option == 5;
    const QString user = other ? secondUser : sourceUser;
    const QString password = other ? secondPassword : sourcePassword;
    const QString dataSource = other ? secondDsn : sourceDsn;
    std::unique_ptr<TDirectDB> db;
    if (!dataSource.trimmed().isEmpty())
        db = std::make_unique<TDirectDB>(this, user, password, dataSource, true, false);
    if (db && db->connected)
        db->quiet = false; // later errors of this connection are shown
    else
        db = std::make_unique<TDirectDB>(this, false);
    if (!db->connected) {
        DebugLog(QStringLiteral("Could not establish connection to second db."));
        DebugLog(QStringLiteral("Connection to 2nd DB failed."));
        SetBusyCursor(false);
        return false;
    }
    // A connection to another database is remembered for the next one;
    // options 2 and 3 work on the source's and leave that choice alone.
    if (option == 4 || option == 5) {
        secondUser = db->User();
        secondPassword = db->Password();
        secondDsn = db->DataSource();
    }
    DebugLog(QStringLiteral("Connection to second db established."));
    const QString wanted = option == 4 || option == 5 ? secondDatabase : QString();
    if (!wanted.isEmpty() && wanted != db->GetDatabaseName()) {
        const QString error = db->SetCurrentCatalog(wanted);
        if (!error.isEmpty())
            DebugLog(QStringLiteral("Unable to switch database to ") + wanted + QStringLiteral(". ") + error);
    }
    secondDb = std::move(db);
    secondOption = option;
    SetBusyCursor(false);
    return true;
}

void TfrmExport::FillTargetTableList()
{
    lstTables->clear();
    QList<TDBTableHolder *> tables;
    secondDb->getListOfTable2(0, &tables, QString(), QString());
    TExportTableName wanted;
    ParseTypedTableName(txtTableName->text(), secondDb->identifierQuote, &wanted);
    for (TDBTableHolder *t : tables) {
        const TExportTableName name{t->Owner, t->Name};
        auto *item = new QListWidgetItem(name.Display());
        item->setData(OwnerRole, t->Owner);
        item->setData(NameRole, t->Name);
        lstTables->addItem(item);
        delete t;
    }
    if (droppedTable && !newTable.name.isEmpty()) {
        wanted = newTable;
    }
    for (int i = 0; i < lstTables->count(); ++i) {
        QListWidgetItem *item = lstTables->item(i);
        if (item->data(NameRole).toString() == wanted.name
            && (wanted.owner.isEmpty() || item->data(OwnerRole).toString() == wanted.owner)) {
            lstTables->setCurrentItem(item);
            break;
        }
    }
}

bool TfrmExport::DescribeSource(bool reportLines)
{
    if (sourceAccepted)
        return true;
    if (source->RefuseWhenBusy()) {
        ShowInfo(TDirectDB::BusyText());
        return false;
    }
    QList<TDBFields *> described;
    {
        TConnectionBusyHold hold(source);
        SQLFreeStmt(sourceStmt, SQL_CLOSE);
        if (!source->Prepare(sourceQuery, sourceStmt)) {
            if (reportLines)
                DebugLog(QStringLiteral("PreparedInputQuery failed"));
            return false;
        }
        const bool ok = source->DescribeResultColumns(&described, sourceStmt);
        SQLFreeStmt(sourceStmt, SQL_CLOSE);
        if (!ok) {
            qDeleteAll(described);
            if (reportLines)
                DebugLog(QStringLiteral("GetColumnsFromInputQuery returned false"));
            return false;
        }
    }
    QList<TDBFields> columns;
    for (TDBFields *f : described)
        columns << *f;
    qDeleteAll(described);
    if (!source->CanGetDataInAnyColumn() && FirstColumnAfterLongData(columns) >= 0) {
        DebugLog(QStringLiteral("Some fields are after the long datatypes"));
        ShowError(QStringLiteral("ODBC requires that all the fields that has a LONG data type must be at the end of "
                                 "the select statement. Please reorder the fields and run export again. "));
        return false;
    }
    sourceColumns = columns;
    mapping.SetSource(sourceColumns);
    mapping.SetTarget({});
    FillMapGrid();
    sourceAccepted = true;
    return true;
}

bool TfrmExport::PrepareNewTable()
{
    TExportTableName typed;
    if (!ParseTypedTableName(txtTableName->text(), secondDb->identifierQuote, &typed)) {
        ShowInfo(QStringLiteral("Please provide the table name"));
        return false;
    }
    bool userSchema = false;
    if (secondDb->hasSchemaTerm && typed.owner.isEmpty() && !secondDb->userName.trimmed().isEmpty()) {
        QStringList schemas;
        secondDb->GetSchemaList(&schemas);
        userSchema = schemas.contains(secondDb->userName.trimmed(), Qt::CaseInsensitive);
    }
    bool truncated = false;
    newTable = AdjustNewTableName(secondDb.get(), typed, userSchema, &truncated);
    txtTableName->setText(QuotedTableName(secondDb.get(), newTable.owner, newTable.name, true));
    if (truncated)
        ShowInfo(QStringLiteral("Length for the table name you specified was greater than what is allowed. The name "
                                "has been truncated to: ")
                 + newTable.name);
    txtInsertQuery->setText(BuildCreateTableStatement(secondDb.get(), newTable, sourceColumns, &createFirstLine,
                                                      source ? source->GetDBMSName() : QString()));
    return true;
}

bool TfrmExport::CheckCreateTableName()
{
    const QString changed = ChangedCreateTableName(txtInsertQuery->text(), createFirstLine);
    if (changed.isEmpty())
        return true;
    if (!AskYesNo(QStringLiteral("You have changed the table name to ") + changed
                  + QStringLiteral(". Would you like to continue with this change?")))
        return false;
    TExportTableName parsed;
    if (!ParseTypedTableName(changed, secondDb->identifierQuote, &parsed)) {
        ShowError(QStringLiteral("The table name ") + changed + QStringLiteral(" cannot be read"));
        return false;
    }
    newTable = parsed;
    txtTableName->setText(QuotedTableName(secondDb.get(), parsed.owner, parsed.name, true));
    // The next check compares against the name now in the statement.
    createFirstLine = QStringLiteral("create table ") + changed;
    return true;
}

bool TfrmExport::RunCreateTable()
{
    if (!secondDb->ExecuteToLog(txtInsertQuery->text()))
        return false;
    createdTables << newTable.Display();
    createdOption = ExportOption();
    createdName = txtTableName->text();
    ListNewTableAlone();
    return true;
}

void TfrmExport::ListNewTableAlone()
{
    lstTables->clear();
    auto *item = new QListWidgetItem(newTable.Display());
    item->setData(OwnerRole, newTable.owner);
    item->setData(NameRole, newTable.name);
    lstTables->addItem(item);
    lstTables->setCurrentItem(item);
}

bool TfrmExport::SelectedTable(TExportTableName *table) const
{
    QListWidgetItem *item = lstTables->currentItem();
    if (!item)
        return false;
    table->owner = item->data(OwnerRole).toString();
    table->name = item->data(NameRole).toString();
    return true;
}

bool TfrmExport::FillTargetColumns()
{
    TExportTableName table;
    if (!SelectedTable(&table))
        return false;
    TDBTableHolder holder;
    holder.Owner = table.owner;
    holder.Name = table.name;
    const bool ok = secondDb->FillColumnInformation(&holder);
    QList<TDBFields> columns;
    if (holder.fields) {
        for (TDBFields *f : *holder.fields)
            columns << *f;
        qDeleteAll(*holder.fields);
        delete holder.fields;
    }
    if (!ok || columns.isEmpty()) {
        ShowError(QStringLiteral("The columns of ") + table.Display() + QStringLiteral(" cannot be read"));
        return false;
    }
    mapping.SetTarget(columns);
    FillMapGrid();
    grdMap->setCurrentCell(0, 1);
    return true;
}

void TfrmExport::FillMapGrid()
{
    grdMap->setRowCount(qMax(10, mapping.RowCount()));
    for (int r = 0; r < grdMap->rowCount(); ++r) {
        for (int c = 0; c < 3; ++c) {
            QTableWidgetItem *item = grdMap->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                grdMap->setItem(r, c, item);
            }
            item->setText(mapping.CellText(r, c));
        }
    }
    grdMap->viewport()->update();
}

void TfrmExport::btnUpClick()
{
    if (grdMap->currentColumn() != 1) {
        ShowInfo(QStringLiteral("You can only move the fields in the target column"));
        return;
    }
    const int row = mapping.MoveUp(grdMap->currentRow());
    FillMapGrid();
    grdMap->setCurrentCell(row, 1);
}

void TfrmExport::btnDownClick()
{
    if (grdMap->currentColumn() != 1) {
        ShowInfo(QStringLiteral("You can only move the fields in the target column"));
        return;
    }
    const int row = mapping.MoveDown(grdMap->currentRow());
    FillMapGrid();
    grdMap->setCurrentCell(row, 1);
}

void TfrmExport::grdMapDblClick()
{
    if (mapping.Toggle(grdMap->currentRow()))
        FillMapGrid();
}

void TfrmExport::btnModifyQueryClick()
{
    TfrmSQL editor(this);
    insertSql = editor.EditText(insertSql, true);
    ShowSummary();
}

// ---- summary, templates and the run -------------------------------------------------------

bool TfrmExport::ShowSummary()
{
    btnModifyQuery->setVisible(false);
    lblProgress1->clear();
    lblProgress2->clear();
    QStringList lines{QStringLiteral("------------Summary Information------------")};
    if (btnExistingTemplate->isChecked()) {
        lines = ExistingTemplateSummary(cmbTemplate->currentText().trimmed());
    } else if (ExportOption() == 1) {
        lines << QStringLiteral("Export to: Text File");
        if (txtFileName->text().trimmed().isEmpty()) {
            ShowInfo(QStringLiteral("Please provide the file name"));
            return false;
        }
        lines << QStringLiteral("File Name: ") + ExportFilePath(txtFileLocation->text(), txtFileName->text());
        if (cmbFieldSeparator->currentText().trimmed().isEmpty()) {
            ShowInfo(QStringLiteral("Please select the value for field separtor"));
            return false;
        }
        lines << QStringLiteral("Field Separator: ") + cmbFieldSeparator->currentText().trimmed();
        lines << QStringLiteral("Note:");
        lines << (chkIncludeFieldTitles->isChecked() ? QStringLiteral("First line will contain column headings.")
                                                     : QStringLiteral("First line will not contain column headings."));
        lines << (chkFixedLength->isChecked() ? QStringLiteral("All columns size will be set to its field size.")
                                              : QStringLiteral("All columns will be trimed to fit the data."));
    } else {
        static const char *targets[] = {"", "", "Export to: Existing table in current database.",
                                        "Export to: New table in current database.",
                                        "Export to: Existing table in another database.",
                                        "Export to: New table in another database."};
        TExportTableName table;
        SelectedTable(&table);
        lines << QLatin1String(targets[ExportOption()]) << QStringLiteral("Target table name: ") + table.Display()
              << QStringLiteral("SQL query for insert:") << QString() << insertSql << QString()
              << QStringLiteral("You can change the SQL string if necessary by clicking the button below.");
        btnModifyQuery->setVisible(true);
    }
    txtSummary->setPlainText(lines.join(QLatin1Char('\n')));
    return true;
}

bool TfrmExport::BuildTemplate(TExpFmt *fmt, bool forSaving)
{
    const TStoredLogin src = forSaving ? StoredLoginFor(sourceUser, sourcePassword, sourceDsn)
                                       : TStoredLogin{sourceUser, sourcePassword, sourceDsn};
    if (ExportOption() == 1) {
        *fmt = TExpFmt(fmt->GetFileName(), '1');
        fmt->SetTextExport(src.user, src.password, src.dataSource,
                           ExportFilePath(txtFileLocation->text(), txtFileName->text()),
                           cmbFieldSeparator->currentText().trimmed(), txtEnclosure->text(),
                           chkFixedLength->isChecked(), chkIncludeFieldTitles->isChecked(), sourceQuery,
                           chkReplaceNulls->isChecked() ? 1 : 0);
        return true;
    }
    TExportTableName table;
    if (!SelectedTable(&table))
        return false;
    // The login of the connection the table was chosen on.
    const QString tUser = secondDb ? secondDb->User() : secondUser;
    const QString tPassword = secondDb ? secondDb->Password() : secondPassword;
    const QString tDsn = secondDb ? secondDb->DataSource() : secondDsn;
    const TStoredLogin tgt =
        forSaving ? StoredLoginFor(tUser, tPassword, tDsn) : TStoredLogin{tUser, tPassword, tDsn};
    *fmt = TExpFmt(fmt->GetFileName(), '0');
    // Each connection's recorded database is the one it connected to.
    const QString owner = TemplateOutputOwner(table.owner, source->databaseName, source->GetDatabaseName());
    const QString target =
        secondDb ? TemplateTargetStatement(insertSql, secondDb->databaseName, secondDb->GetDatabaseName()) : insertSql;
    fmt->SetOdbcExport(src.user, src.password, src.dataSource, tgt.user, tgt.password, tgt.dataSource, table.name,
                       owner, sourceQuery, target);
    fmt->SetTargetFields(mapping.TargetFields());
    return true;
}

bool TfrmExport::SaveTemplate()
{
    if (btnExistingTemplate->isChecked() || btnRunOnly->isChecked())
        return true;
    if (txtSaveTemplate->text().trimmed().isEmpty()) {
        ShowError(QStringLiteral("Please specify the template file name"));
        return false;
    }
    TExpFmt fmt(txtSaveTemplate->text().trimmed(), '0');
    if (!BuildTemplate(&fmt, true) || !fmt.Save()) {
        DebugLog(QStringLiteral("Unable to write export file template. Cannot continue with export."));
        return false;
    }
    return true;
}

void TfrmExport::btnFinishClick()
{
    if (running)
        return;
    const QString name = txtSaveTemplate->text().trimmed();
    if (!name.isEmpty() && !name.toLower().endsWith(QLatin1String(".qet"))) {
        txtSaveTemplate->setText(name + QStringLiteral(".qet"));
        DebugLog(QStringLiteral("Export file template did not end with .qet. File name modified to ")
                 + txtSaveTemplate->text());
    }
    btnModifyQuery->setVisible(false);
    if (!SaveTemplate())
        return;
    if (btnSaveOnly->isChecked() && !btnExistingTemplate->isChecked()) {
        ShowInfo(QStringLiteral("Template file successfully saved."));
        accept();
        return;
    }
    RunTemplate();
}

void TfrmExport::RunTemplate()
{
    auto state = std::make_shared<TExportRunState>();
    QString where;
    if (btnExistingTemplate->isChecked()) {
        const QString file = cmbTemplate->currentText().trimmed();
        if (!QFileInfo(file).isFile())
            DebugLog(QStringLiteral("Template file ") + file
                     + QStringLiteral(" does not exist. Will terminate export routine."));
        state->fmt = TExpFmt(file, '0');
        if (!state->fmt.ReadFromFile()) {
            const QString reason = state->fmt.ReadError();
            DebugLog(QStringLiteral("Unable to read format file: ") + file + QStringLiteral(" - ") + reason);
            ShowError(QStringLiteral("The export template ") + file + QStringLiteral(" cannot be read: ") + reason
                      + QStringLiteral("\nNothing was exported."));
            return;
        }
    } else {
        // The run's own template keeps the logins whole: it stays in memory,
        // and the private copy below is removed after the run.
        if (!BuildTemplate(&state->fmt, false)) {
            RunFinished(false, 0, QString());
            return;
        }
        if (btnRunOnly->isChecked()) {
            // A template that is not kept: a private file (owner only, unique
            // name) that lives until the run has ended.
            runCopy = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/tabrix-export-XXXXXX.qet"));
            if (runCopy->open()) {
                runCopy->close();
                TExpFmt written(runCopy->fileName(), '0');
                BuildTemplate(&written, false);
                TExpFmt again(runCopy->fileName(), '0');
                if (written.WriteToFile() && again.ReadFromFile())
                    state->fmt = again;
            }
        }
    }
    if (state->fmt.exportType == '1')
        where = state->fmt.GetOutputFileName();
    else {
        const QString owner = state->fmt.GetOutputOwner();
        where = owner.isEmpty() ? state->fmt.GetOutputTable() : owner + QLatin1Char('.') + state->fmt.GetOutputTable();
    }
    runState = state;
    running = true;
    SetBusyCursor(true);
    btnFinish->setEnabled(false);
    btnBack->setEnabled(false);
    btnCancel->setText(QStringLiteral("&Stop"));
    lblProgress1->setText(QStringLiteral("Exporting to ") + where);
    auto *task = new TExportTask(state, this);
    new ManualThread(task);
    // Waits without blocking the window; the worker's texts arrive queued.
    while (!state->done) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!state->done)
            QThread::msleep(5);
    }
    QApplication::processEvents();
    delete task;
    runCopy.reset();
    running = false;
    SetBusyCursor(false);
    RunFinished(state->ok, state->arrived, where, state->stopped);
}

void TfrmExport::RunFinished(bool ok, qint64 arrived, const QString &where, bool stopped)
{
    running = false;
    btnFinish->setEnabled(true);
    btnBack->setEnabled(true);
    btnCancel->setText(QStringLiteral("&Close"));
    if (ok) {
        accept();
        return;
    }
    if (closeAfterRun) {
        reject();
        return;
    }
    if (stopped) {
        ShowInfo(QStringLiteral("The export was stopped by the user. ") + QString::number(arrived)
                 + QStringLiteral(" rows were written to ") + where + QStringLiteral(" before it stopped."));
        return;
    }
    ShowInfo(QStringLiteral("An error occurred in export. Please refer to ") + GetDataFolder()
             + QStringLiteral("ExportLog.err file for details.\n") + QString::number(arrived)
             + QStringLiteral(" rows were written to ") + where + QStringLiteral(" before the export ended."));
}

void TfrmExport::OnExportProgress(int kind, const QString &text)
{
    if (kind == 1) {
        lblProgress2->setText(text);
    } else if (kind == 2) {
        lblProgress2->setText(text);
        ShowInfo(text);
    }
}

bool TfrmExport::StopAndWait(bool ask)
{
    if (!running || !runState)
        return true;
    if (ask && !AskYesNo(QStringLiteral("The export is still running. Stop it?")))
        return false;
    runState->stop.request_stop();
    QElapsedTimer clock;
    clock.start();
    while (!runState->done && clock.elapsed() < 600000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    return true;
}

void TfrmExport::btnCancelClick()
{
    if (running) {
        runState->stop.request_stop();
        return;
    }
    reject();
}

void TfrmExport::reject()
{
    if (running) {
        if (StopAndWait(true))
            closeAfterRun = true;
        return;
    }
    if (!createdTables.isEmpty() && isVisible()) {
        const bool one = createdTables.size() == 1;
        ShowInfo((one ? QStringLiteral("The table ") : QStringLiteral("The tables "))
                 + createdTables.join(QStringLiteral(", ")) + QStringLiteral(", which this wizard created, ")
                 + (one ? QStringLiteral("stays") : QStringLiteral("stay")) + QStringLiteral(" in the database."));
        createdTables.clear();
    }
    QDialog::reject();
}

void TfrmExport::closeEvent(QCloseEvent *event)
{
    if (running) {
        event->ignore();
        if (StopAndWait(true))
            closeAfterRun = true;
        return;
    }
    QDialog::closeEvent(event);
}
