/*
 * Drives a step-by-step dialog that compares the rows of tables present in two databases. GoNext
 * and GoBack pick the next page from the current one: a new comparison passes connection, filter,
 * table and output pages, while a loaded template jumps straight to the summary. The engine owns
 * the table pairs, and the pages edit those pairs in place, so the summary and the run read the
 * same data. Two row numberings must stay in step: rows of lstTables with m_namesB, and rows of
 * lstFields with the fields of m_current. Database work runs on a worker thread while the window
 * keeps handling events, which is why handlers check m_working or m_fetching first.
 */
#include "compare/ui/frmdatadiff.h"

#include "app/batchtasks.h"
#include "app/datafolder.h"
#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/shellutil.h"
#include "app/tabrixconfig.h"
#include "app/textutil.h"
#include "app/ui/mainmenu.h"
#include "catalog/dbtable.h"
#include "catalog/dbtablecollection.h"
#include "catalog/plugincollection.h"
#include "compare/datadiff.h"
#include "dbaccess/catalogrecords.h"
#include "dbaccess/directdb.h"
#include "query/connectionkey.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Item data roles of the field list: OpenTable and ToggleField write them, and FieldDelegate reads
// them when drawing.
constexpr int kKeyRole = Qt::UserRole;
constexpr int kSelectedRole = Qt::UserRole + 1;

// Key columns underlined, columns left out struck through in silver.
class FieldDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Both roles must be set on every item: a missing role reads as false, so an item without
    // kSelectedRole would be drawn as left out.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base call comes first because it fills the font and palette from the model and would
        // overwrite the changes below.
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.data(kKeyRole).toBool())
            option->font.setUnderline(true);
        if (!index.data(kSelectedRole).toBool()) {
            option->font.setStrikeOut(true);
            option->palette.setColor(QPalette::Text, QColor(0xC0, 0xC0, 0xC0));
        }
    }
};


// Same columns, position by position, letter case ignored.
bool TablesHaveSameDesign(TDBTable *a, TDBTable *b, TDBPlugin *pluginA, TDBPlugin *pluginB)
{
    // The column lists are read from the holders only after both tables have loaded their details.
    // FetchCommonTables calls this on the worker thread, so no widget may be touched here.
    a->LoadDetails(pluginA, false);
    b->LoadDetails(pluginB, false);
    const QList<TDBFields *> *fa = a->GetHolder()->fields;
    const QList<TDBFields *> *fb = b->GetHolder()->fields;
    // A side without a column list counts as different, and so does a different number of columns,
    // which also keeps the index below valid for both lists.
    if (!fa || !fb || fa->size() != fb->size())
        return false;
    // Order matters: ID, NAME against id, name matches, but ID, NAME against NAME, ID fails at the
    // first position. Only names are compared; column types play no part in the result.
    for (qsizetype i = 0; i < fa->size(); ++i) {
        if (fa->at(i)->Name.compare(fb->at(i)->Name, Qt::CaseInsensitive) != 0) {
            DebugLog(QStringLiteral("Inside data diff shema match: ") + a->GetQualifiedName() + QLatin1Char('.')
                     + fa->at(i)->Name + QStringLiteral(" does not match with ") + b->GetQualifiedName()
                     + QLatin1Char('.') + fb->at(i)->Name);
            return false;
        }
    }
    return true;
}
// The values follow the member order of TDiffWizardKind, so a member added or moved there needs
// the same change here. The window is 446 wide and 349 high, and templates use the extension ddt.
const TDiffWizardKind kKind{"frmDataDiff", QStringLiteral("Data Diff Wizard"), 446, 349,
                            QStringLiteral("DataDiffGuideUrl"), QStringLiteral("Data-Diff"),
                            QStringLiteral("Use an existing template that you created previously. "),
                            QStringLiteral("ddt"), false};
} // namespace

// The base takes ownership of the engine; this class reaches it again through Engine().
TfrmDataDiff::TfrmDataDiff(QWidget *owner) : TDiffWizard(owner, std::make_unique<TDataDifferentiator>(), kKind)
{
    tbTemplate = BuildTemplatePage();
    tbConnectParam = BuildConnectPage();
    tbObjectFilter = BuildFilterPage();
    tbSelectOptions = BuildSelectPage();
    tbHTMLOptions = BuildHtmlPage();
    tbSummary = BuildSummaryPage();
    tbRunSave = BuildRunPage([this](QVBoxLayout *layout) {
        lblProgressDetails = Named(new QLabel, "lblProgressDetails");
        layout->addWidget(lblProgressDetails);
    });
    // The stack order is the order of a new comparison. GoNext and GoBack compare page pointers,
    // not indexes, so a page added here also needs its branch in both of them.
    AddPages({tbTemplate, tbConnectParam, tbObjectFilter, tbSelectOptions, tbHTMLOptions, tbSummary, tbRunSave});
    connect(btnFinish, &QPushButton::clicked, this, &TfrmDataDiff::RunAndSave);
}

TfrmDataDiff::~TfrmDataDiff() = default;

// The downcast holds because the constructor hands the base a TDataDifferentiator. The pointer
// stays owned by the base.
TDataDifferentiator *TfrmDataDiff::Engine() const
{
    return static_cast<TDataDifferentiator *>(GenericEngine());
}

QWidget *TfrmDataDiff::BuildFilterPage()
{
    auto *page = Named(new QWidget, "tbObjectFilter");
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(Text(QStringLiteral(
        "Tabrix will try to fetch common tables/views in the next screen. This fetch can sometimes take a long time "
        "since it tries to compare the schema between the two databases at the same time.")));
    layout->addWidget(Text(QStringLiteral("In order to make the fetch faster you can limit the amount of data being "
                                          "fetched by providing values for the filters below")));
    chkFetchTables = Named(new QCheckBox(QStringLiteral("Fetch common tables")), "chkFetchTables");
    chkFetchViews = Named(new QCheckBox(QStringLiteral("Fetch common views")), "chkFetchViews");
    chkIgnoreOwner =
        Named(new QCheckBox(QStringLiteral("Ignore Schema/Owner name when matching object names.")), "chkIgnoreOwner");
    chkFetchTables->setChecked(true);
    chkFetchViews->setChecked(true);
    txtObjectNameFilter = Named(new QLineEdit, "txtObjectNameFilter");
    for (QWidget *w : {static_cast<QWidget *>(chkFetchTables), static_cast<QWidget *>(chkFetchViews),
                       static_cast<QWidget *>(chkIgnoreOwner)})
        layout->addWidget(w);
    layout->addWidget(new QLabel(QStringLiteral("Fetch objects where name begin with: (Leave blank for none)")));
    layout->addWidget(txtObjectNameFilter);
    layout->addStretch();
    return page;
}

QWidget *TfrmDataDiff::BuildSelectPage()
{
    auto *page = Named(new QWidget, "tbSelectOptions");
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(Text(QStringLiteral("Select the table(s) that you wish to compare. ")));
    layout->addWidget(Text(QStringLiteral("Note: This list is limited to tables that have same design in both "
                                          "databases.")));
    auto *lists = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Table Names")));
    lstTables = Named(new QListWidget, "lstTables");
    // Without this policy the list does not emit customContextMenuRequested, and the selection
    // menu below would not open.
    lstTables->setContextMenuPolicy(Qt::CustomContextMenu);
    left->addWidget(lstTables);
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Fields / Primary Keys")));
    lstFields = Named(new QListWidget, "lstFields");
    // setItemDelegate does not take ownership, so the list is also made the delegate's parent and
    // deletes it.
    lstFields->setItemDelegate(new FieldDelegate(lstFields));
    right->addWidget(lstFields);
    auto *toggles = new QHBoxLayout;
    btnTogglePk = Named(new QPushButton(QStringLiteral("Key")), "btnTogglePk");
    btnTogglePk->setToolTip(QStringLiteral("Toggle Primary Key"));
    btnToggleField = Named(new QPushButton(QStringLiteral("Field")), "btnToggleField");
    btnToggleField->setToolTip(QStringLiteral("Toggle Field Selection"));
    toggles->addWidget(btnTogglePk);
    toggles->addWidget(btnToggleField);
    right->addLayout(toggles);
    lists->addLayout(left, 1);
    lists->addLayout(right, 1);
    layout->addLayout(lists, 1);
    lblFieldStatus = Named(new QLabel(QStringLiteral("Select a field from the field list above to display its status")),
                           "lblFieldStatus");
    lblFieldStatus->setStyleSheet(QStringLiteral("color: red"));
    layout->addWidget(lblFieldStatus);
    chkBothDb = Named(new QCheckBox(QStringLiteral("Run comparison with respect to both databases")), "chkBothDb");
    chkBothDb->setChecked(true);
    layout->addWidget(chkBothDb);
    pnlFetchTableStatus = Named(new QWidget, "pnlFetchTableStatus");
    auto *panel = new QHBoxLayout(pnlFetchTableStatus);
    panel->addWidget(new QLabel(QStringLiteral("   Fetching tables. Please wait...")), 1);
    btnFetchTableStop = Named(new QPushButton(QStringLiteral("Stop !")), "btnFetchTableStop");
    panel->addWidget(btnFetchTableStop);
    pnlFetchTableStatus->setVisible(false);
    layout->addWidget(pnlFetchTableStatus);

    auto *menu = Named(new QMenu(this), "ppmTableSelect");
    QAction *all = menu->addAction(QStringLiteral("Select All"));
    all->setObjectName(QStringLiteral("SelectAll1"));
    QAction *toggle = menu->addAction(QStringLiteral("Toggle Selection"));
    toggle->setObjectName(QStringLiteral("oggleSelection1"));
    // The flag is SetAllChecks' `invert`: false checks every row, true flips each one.
    connect(all, &QAction::triggered, this, [this] { SetAllChecks(false); });
    connect(toggle, &QAction::triggered, this, [this] { SetAllChecks(true); });
    // The signal reports the point in viewport coordinates, so it is mapped through the viewport
    // and not through the list itself.
    connect(lstTables, &QListWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &p) { menu->popup(lstTables->viewport()->mapToGlobal(p)); });
    // Clearing and filling the list can change the current row as well. Opening a table then would
    // start a second piece of work in the middle of a running one, so such changes are ignored.
    connect(lstTables, &QListWidget::currentRowChanged, this, [this] {
        if (!m_fetching && !m_working)
            OpenTable();
    });
    connect(lstFields, &QListWidget::currentRowChanged, this, [this] { ShowFieldStatus(); });
    connect(lstFields, &QListWidget::itemDoubleClicked, this, [this] { ToggleField(false); });
    connect(btnTogglePk, &QPushButton::clicked, this, [this] { ToggleField(true); });
    connect(btnToggleField, &QPushButton::clicked, this, [this] { ToggleField(false); });
    // This only raises a flag. The loop in FetchCommonTables looks at it between two tables, so
    // the listing or table in progress is finished first and the matches found so far are kept.
    connect(btnFetchTableStop, &QPushButton::clicked, this, [this] { m_fetchStop = true; });
    return page;
}

QWidget *TfrmDataDiff::BuildHtmlPage()
{
    auto *page = Named(new QWidget, "tbHTMLOptions");
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(Text(QStringLiteral("Output options - These options specifies the formating of the result. ")));
    auto *format = new QGroupBox(QStringLiteral("Output format"));
    auto *f = new QVBoxLayout(format);
    f->addWidget(Text(QStringLiteral("Specify the file name for report. Report will be created in HTML")));
    f->addWidget(new QLabel(QStringLiteral("Report file name:")));
    txtOutputFileName = Named(new QLineEdit, "txtOutputFileName");
    f->addWidget(txtOutputFileName);
    chkGenerateMulitpleFiles =
        Named(new QCheckBox(QStringLiteral("Span report to multiple files")), "chkGenerateMulitpleFiles");
    f->addWidget(chkGenerateMulitpleFiles);
    chkOutputHtml = Named(new QCheckBox(QStringLiteral("Create report in HTML. File name:")), "chkOutputHtml");
    chkOutputTable = Named(new QCheckBox(QStringLiteral("Insert results in a table. Table name:")), "chkOutputTable");
    txtOutputTableName = Named(new QLineEdit, "txtOutputTableName");
    // These three are hidden, yet both boxes are checked below, so GoNext takes the HTML and the
    // table branch each time. The table name comes from the filter page's step, not from the user.
    // The casts give the braced list one element type, as the pointers differ.
    for (QWidget *w : {static_cast<QWidget *>(chkOutputHtml), static_cast<QWidget *>(chkOutputTable),
                       static_cast<QWidget *>(txtOutputTableName)}) {
        f->addWidget(w);
        w->setVisible(false);
    }
    chkOutputHtml->setChecked(true);
    chkOutputTable->setChecked(true);
    layout->addWidget(format);
    auto *style = new QGroupBox(QStringLiteral("Style Sheet and Headers"));
    auto *s = new QVBoxLayout(style);
    rdbBuiltInCSS = Named(new QRadioButton(QStringLiteral("Use built-in Style Sheet. Tabrix will create one "
                                                          "automatically")),
                          "rdbBuiltInCSS");
    rdbCustomCSS = Named(new QRadioButton(QStringLiteral("I want to use a custom style sheet")), "rdbCustomCSS");
    rdbCustomCSS->setChecked(true);
    txtCSSFileName = Named(new QLineEdit(QStringLiteral("DBDiff.css")), "txtCSSFileName");
    s->addWidget(rdbBuiltInCSS);
    s->addWidget(rdbCustomCSS);
    s->addWidget(txtCSSFileName);
    layout->addWidget(style);
    layout->addStretch();
    return page;
}

// Kind 1 goes to the main progress line and kind 2 to the detail line below it; other kinds are
// ignored.
void TfrmDataDiff::OnProgressMessage(int kind, const QString &text)
{
    if (kind == 1)
        lblProgress->setText(text);
    else if (kind == 2)
        lblProgressDetails->setText(text);
}

// Each branch checks its page, hands the input to the engine and then shows the next page. A
// failed check returns or falls through without changing the page, so the user can correct the
// input and press Next again.
void TfrmDataDiff::GoNext()
{
    // Events are still handled while work runs, so a call can arrive in the middle of an earlier
    // step; it is dropped.
    if (m_working)
        return;
    QWidget *page = CurrentPage();
    if (page == tbTemplate) {
        if (btnExistingTemplate->isChecked()) {
            // A template replaces the pairs of anything opened before.
            if (!LoadChosenTemplate([this] {
                    Engine()->GetTablePairs().clear();
                    m_current = nullptr;
                }))
                return;
            // The loaded settings are copied from the engine into the widgets, so that the pages
            // agree with the template.
            chkGenerateMulitpleFiles->setChecked(Engine()->generateReportInMultipleFiles);
            txtOutputFileName->setText(Engine()->outputFileName);
            chkBothDb->setChecked(Engine()->bothDb);
            BuildSummary();
            pgMain->setCurrentWidget(tbSummary);
            // GoBack reads this on the summary page: with a template the pages in between were
            // skipped, so Back must return to the template page.
            m_existingTemplate = true;
        } else {
            pgMain->setCurrentWidget(tbConnectParam);
            m_existingTemplate = false;
        }
        btnBack->setEnabled(true);
    } else if (page == tbConnectParam) {
        if (!TakeConnectPage())
            return;
        TDirectDB *a = Engine()->ConnectionA();
        TDirectDB *b = Engine()->ConnectionB();
        QString nameA, nameB;
        // The names are asked for on the worker thread. They are captured by reference and read
        // only after RunBusy has returned.
        RunBusy([&] {
            nameA = a->GetDatabaseName();
            nameB = b->GetDatabaseName();
        });
        // In databases with different names the owner part of a qualified name may well differ
        // too, so matching by bare name is proposed. Equal names leave the box as it is; it is
        // never unchecked here.
        if (nameA != nameB)
            chkIgnoreOwner->setChecked(true);
        pgMain->setCurrentWidget(tbObjectFilter);
    } else if (page == tbObjectFilter) {
        DefaultReportFile(txtOutputFileName, QStringLiteral("DataDiffReport.htm"));
        txtOutputTableName->setText(QStringLiteral("DDResult"));
        chkGenerateMulitpleFiles->setChecked(true);
        pgMain->setCurrentWidget(tbSelectOptions);
        // m_namesB is emptied together with lstTables, as both are indexed by the same row. The
        // engine's pairs stay, so key and field choices made on an earlier visit are found again
        // by table name.
        m_namesB.clear();
        m_current = nullptr;
        // Set before the lists are cleared, so that the row changes this causes do not open a
        // table.
        m_fetching = true;
        lstTables->clear();
        lstFields->clear();
        // Reset once for both passes: a Stop during the tables also ends the matching loop of the
        // views before its first item.
        m_fetchStop = false;
        pnlFetchTableStatus->setVisible(true);
        // Written after the lists are cleared, because a row change in lstFields runs
        // ShowFieldStatus, which would blank the label.
        lblFieldStatus->setText(QStringLiteral("Fetching common tables. Please wait..."));
        // FetchCommonTables uses plain RunWork, so the busy state is set here and spans both
        // passes.
        SetBusy(true);
        if (chkFetchTables->isChecked())
            FetchCommonTables(false);
        if (chkFetchViews->isChecked())
            FetchCommonTables(true);
        SetBusy(false);
        lblFieldStatus->clear();
        m_fetching = false;
        pnlFetchTableStatus->setVisible(false);
    } else if (page == tbSelectOptions) {
        if (ValidateTableSelection()) {
            Engine()->bothDb = chkBothDb->isChecked();
            pgMain->setCurrentWidget(tbHTMLOptions);
        }
    } else if (page == tbHTMLOptions) {
        if (chkOutputHtml->isChecked() && txtOutputFileName->text().trimmed().isEmpty()) {
            ShowError(QStringLiteral("You must provide a file name for HTML output"));
            return;
        }
        if (chkOutputTable->isChecked() && txtOutputTableName->text().isEmpty()) {
            ShowError(QStringLiteral("You must provide an table name for output"));
            return;
        }
        // From here on the engine holds the output settings. An unchecked output is passed as an
        // empty name.
        Engine()->outputFileName = chkOutputHtml->isChecked() ? txtOutputFileName->text().trimmed() : QString();
        Engine()->generateReportInMultipleFiles = chkGenerateMulitpleFiles->isChecked();
        Engine()->outputTableName = chkOutputTable->isChecked() ? txtOutputTableName->text() : QString();
        Engine()->useBuiltInCSS = rdbBuiltInCSS->isChecked();
        Engine()->cssFileName = txtCSSFileName->text();
        BuildSummary();
        pgMain->setCurrentWidget(tbSummary);
    } else if (page == tbSummary) {
        // The run page is the last one: Next goes off and Finish on. GoBack reverses both when the
        // user leaves it.
        pgMain->setCurrentWidget(tbRunSave);
        btnNext->setEnabled(false);
        btnFinish->setEnabled(true);
        lblProgress->clear();
        lblProgressDetails->clear();
    }
}

// Only moves between pages; nothing already given to the engine is undone. Going forward again
// over the filter page fetches the tables anew.
void TfrmDataDiff::GoBack()
{
    if (m_working)
        return;
    QWidget *page = CurrentPage();
    if (page == tbConnectParam) {
        pgMain->setCurrentWidget(tbTemplate);
        btnBack->setEnabled(false);
    } else if (page == tbObjectFilter) {
        pgMain->setCurrentWidget(tbConnectParam);
    } else if (page == tbSelectOptions) {
        pgMain->setCurrentWidget(tbObjectFilter);
    } else if (page == tbHTMLOptions) {
        pgMain->setCurrentWidget(tbSelectOptions);
    } else if (page == tbSummary) {
        if (m_existingTemplate) {
            pgMain->setCurrentWidget(tbTemplate);
            btnBack->setEnabled(false);
        } else {
            pgMain->setCurrentWidget(tbHTMLOptions);
        }
    } else if (page == tbRunSave) {
        pgMain->setCurrentWidget(tbSummary);
        btnNext->setEnabled(true);
        btnFinish->setEnabled(false);
    }
}

// A side that is not connected gives an empty plug-in name, so the engine does not keep the
// plug-in of a connection that is gone.
void TfrmDataDiff::ConnectionsChanged()
{
    TDirectDB *a = Engine()->ConnectionA();
    TDirectDB *b = Engine()->ConnectionB();
    Engine()->SetPluginNames(a ? a->options.pluginAlias : QString(), b ? b->options.pluginAlias : QString());
}

// Lists one kind of object on both sides, keeps those found on both with the same columns, and
// appends them to lstTables and m_namesB. It adds to what is there, so the caller clears both
// before the first pass.
void TfrmDataDiff::FetchCommonTables(bool views)
{
    // Everything needed from widgets is read before the worker starts, since widgets may only be
    // used on the window's thread.
    const QString filter = txtObjectNameFilter->text().trimmed();
    // The filter becomes a prefix pattern: EMP turns into EMP%. A blank filter gives an empty
    // pattern, not a lone percent sign.
    const QString pattern = filter.isEmpty() ? QString() : filter + QLatin1Char('%');
    const bool ignoreOwner = chkIgnoreOwner->isChecked();
    QStringList namesA, namesB;
    TDataDifferentiator *engine = Engine();
    const int kind = views ? 1 : 0;
    RunWork([&] {
        TDirectDB *a = engine->ConnectionA();
        TDirectDB *b = engine->ConnectionB();
        TDBTableCollection tablesA, tablesB;
        a->getListOfTables3(kind, QString(), &tablesA, engine->schemaA, pattern);
        b->getListOfTables3(kind, QString(), &tablesB, engine->schemaB, pattern);
        for (int i = 0; i < tablesA.Count() && !m_fetchStop; ++i) {
            TDBTable *ta = tablesA.Get(i);
            // Three ways to find the partner of, say, DEV.EMP: with owners ignored, by the name
            // EMP alone; with no schema chosen for side B, by the full name DEV.EMP; with schema
            // TEST chosen for side B, by EMP within TEST.
            TDBTable *tb = ignoreOwner ? tablesB.FindByName(ta->GetName(), false)
                           : engine->schemaB.isEmpty() ? tablesB.FindByQualifiedName(ta->GetQualifiedName())
                                                       : tablesB.Find(engine->schemaB, ta->GetName());
            if (tb && TablesHaveSameDesign(ta, tb, engine->PluginA(), engine->PluginB())) {
                // Both lists grow together, so the same index gives the two names of one pair.
                namesA << ta->GetQualifiedName();
                namesB << tb->GetQualifiedName();
            }
        }
    });
    // Back on the window's thread, so the list can be filled. Each row gets its side B name at the
    // same index of m_namesB; sorting or removing rows of lstTables alone would pair tables
    // wrongly.
    for (qsizetype i = 0; i < namesA.size(); ++i) {
        auto *item = new QListWidgetItem(namesA.at(i), lstTables);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        m_namesB << namesB.at(i);
    }
    // The count covers both passes, so views without a match raise no message when tables are
    // already listed.
    if (lstTables->count() == 0)
        ShowError(QStringLiteral("No tables found in the two databases where the schema matches. You can only run "
                                 "Data Diff on tables where table design is identical"));
}

// Returns the engine's pair for a side A table, adding an empty one when there is none. The
// pointer goes into the list itself and holds only until the next pair is added; callers that wait
// or add in between ask again by name. Names are compared with letter case.
TDFTableHolder *TfrmDataDiff::FindOrAddTablePair(const QString &name)
{
    QList<TDFTableHolder> &pairs = Engine()->GetTablePairs();
    for (TDFTableHolder &pair : pairs) {
        if (pair.fullTableName == name)
            return &pair;
    }
    // The list may move its elements: the current pair is found again by name.
    const QString current = m_current ? m_current->fullTableName : QString();
    TDFTableHolder pair;
    pair.fullTableName = name;
    pairs << pair;
    // Cleared first, so that m_current never keeps an address from before the append, even if the
    // name is not found again.
    m_current = nullptr;
    if (!current.isEmpty()) {
        for (TDFTableHolder &p : pairs) {
            if (p.fullTableName == current)
                m_current = &p;
        }
    }
    return &pairs.last();
}

// Fills the columns of a pair once. A pair that already has fields is left alone, which preserves
// the user's key and selection changes and those from a template. A null pair is ignored, and a
// pair that stays empty is tried again on the next call.
void TfrmDataDiff::EnsureFields(TDFTableHolder *pair)
{
    if (!pair || !pair->fields.isEmpty())
        return;
    TDataDifferentiator *engine = Engine();
    // The worker writes straight into the pair, so no pair may be added to the list until this
    // returns.
    RunBusy([&] { engine->FillTableFields(*pair); });
}

// Makes the current row's table the one being edited and shows its columns. Looking at a table
// creates its pair but does not select it for comparison; that depends on the check box, read in
// ValidateTableSelection.
void TfrmDataDiff::OpenTable()
{
    QListWidgetItem *item = lstTables->currentItem();
    if (!item)
        return;
    const QString name = item->text();
    TDFTableHolder *pair = FindOrAddTablePair(name);
    EnsureFields(pair);
    // Looked up again because events were handled while the columns loaded, and the list may have
    // changed since.
    m_current = FindOrAddTablePair(name);
    lstFields->clear();
    // Items are added in field order, so a row number is also the index into m_current->fields, on
    // which ShowFieldStatus and ToggleField rely.
    for (const TDFTableField &f : m_current->fields) {
        auto *field = new QListWidgetItem(f.fieldName, lstFields);
        field->setData(kKeyRole, f.isPk);
        field->setData(kSelectedRole, f.isSelected);
    }
    ShowFieldStatus();
}

void TfrmDataDiff::ShowFieldStatus()
{
    const int row = lstFields->currentRow();
    // The row is -1 with nothing chosen, and while the list is being refilled it need not fit the
    // current pair, so both ends are checked.
    if (!m_current || row < 0 || row >= m_current->fields.size()) {
        lblFieldStatus->clear();
        return;
    }
    // A key column ID that is left out reads "Field: ID - Primary Key (Ignored)"; a plain selected
    // column shows only its name.
    const TDFTableField &f = m_current->fields.at(row);
    lblFieldStatus->setText(QStringLiteral("Field: ") + f.fieldName + (f.isPk ? QStringLiteral(" - Primary Key") : QString())
                            + (f.isSelected ? QString() : QStringLiteral(" (Ignored)")));
}

// Flips one of two independent flags, the key flag for `key` and otherwise the selection, so a
// column can be a key and left out at once. The change is made in the engine's pair and so reaches
// the summary and the run.
void TfrmDataDiff::ToggleField(bool key)
{
    const int row = lstFields->currentRow();
    if (!m_current || row < 0 || row >= m_current->fields.size()) {
        ShowError(QStringLiteral("Select a field for which you wish to change this option"));
        return;
    }
    TDFTableField &f = m_current->fields[row];
    if (key)
        f.isPk = !f.isPk;
    else
        f.isSelected = !f.isSelected;
    QListWidgetItem *item = lstFields->item(row);
    // The delegate draws from the item's roles and not from the pair, so both are copied over
    // after each change.
    item->setData(kKeyRole, f.isPk);
    item->setData(kSelectedRole, f.isSelected);
    lstFields->viewport()->update();
    ShowFieldStatus();
}

// Checks every row, or flips each one when `invert` is set: of three rows with only the first
// checked, the last two end up checked. Columns are loaded for the rows that end up checked;
// unchecking a row leaves its pair and field choices in place.
void TfrmDataDiff::SetAllChecks(bool invert)
{
    lblFieldStatus->setText(QStringLiteral("Fetching fields for tables. Please wait..."));
    // Kept by name, because adding pairs below can move the list's elements; m_current is set from
    // it again at the end.
    const QString current = m_current ? m_current->fullTableName : QString();
    // An outer busy state for the whole loop: the nested RunBusy in EnsureFields keeps it, so Back
    // and Next do not come on between two tables.
    SetBusy(true);
    for (int i = 0; i < lstTables->count(); ++i) {
        QListWidgetItem *item = lstTables->item(i);
        const bool checked = invert ? item->checkState() != Qt::Checked : true;
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        if (checked)
            EnsureFields(FindOrAddTablePair(item->text()));
    }
    SetBusy(false);
    m_current = current.isEmpty() ? nullptr : FindOrAddTablePair(current);
    lblFieldStatus->clear();
}

// Brings the engine's pairs in line with the check boxes. False keeps the user on the page, either
// because nothing is checked or because the user wants to add a key first. Running it again is
// harmless, as existing pairs are reused.
bool TfrmDataDiff::ValidateTableSelection()
{
    QStringList checked;
    for (int i = 0; i < lstTables->count(); ++i) {
        QListWidgetItem *item = lstTables->item(i);
        if (item->checkState() != Qt::Checked)
            continue;
        const QString name = item->text();
        checked << name;
        TDFTableHolder *pair = FindOrAddTablePair(name);
        // A table checked but never opened gets its columns now.
        EnsureFields(pair);
        // Fetched anew after the possible wait in EnsureFields, before the pair is written to.
        pair = FindOrAddTablePair(name);
        pair->selected = true;
        // The row index links the table to its partner, which may have another owner or letter
        // case.
        pair->fullTableNameB = m_namesB.value(i);
        // The question is asked only when no key field is selected. Yes stops here so that the
        // user can mark a key; No carries on without one.
        if (pair->CountSelectedKeyFields() == 0
            && AskYesNo(QStringLiteral("No primary key is defined on table [") + name
                        + QStringLiteral("]. Although not required, we strongly recommend that you selected at least "
                                         "one field as primary key. Would you like to add one? ")))
            return false;
    }
    // Pairs outlive their rows: some were only looked at, unchecked later or left from an earlier
    // fetch. Without this pass a pair selected before would still be compared.
    for (TDFTableHolder &pair : Engine()->GetTablePairs()) {
        if (!checked.contains(pair.fullTableName))
            pair.selected = false;
    }
    if (checked.isEmpty()) {
        ShowError(QStringLiteral("No tables are selected for data comparison. You must select at least one table"));
        return false;
    }
    return true;
}

// Reads the pairs from the engine and not from the lists, so it serves a loaded template, where
// lstTables was never filled, as well as a selection made by hand. It must run after the engine
// has been updated.
void TfrmDataDiff::BuildSummary()
{
    QStringList lines;
    SummaryHead(lines);
    for (const TDFTableHolder &pair : Engine()->GetTablePairs()) {
        if (!pair.selected)
            continue;
        lines << QString() << pair.fullTableName;
        for (const TDFTableField &f : pair.fields)
            lines << QStringLiteral("\t") + f.fieldName + (f.isPk ? QStringLiteral(" - Primary Key") : QString())
                         + (f.isSelected ? QString() : QStringLiteral(" (Ingored)"));
        lines << QString(34, QLatin1Char('-'));
    }
    txtSummary->setPlainText(lines.join(QLatin1Char('\n')));
}

void TfrmDataDiff::RunAndSave()
{
    RunAndSaveReport();
}

// The menu command opens the wizard without a template, and the command line's template switch
// opens it with the given one. Each use builds its own wizard, so no pairs or connections held by
// the dialog carry over to the next.
void InstallDataDiffWizard(QWidget *mainWindow)
{
    InstallComparisonWizard<TfrmDataDiff>(mainWindow, &TMainMenuHooks::dataDiffWindow, &TBatchHooks::DataDiff);
}
