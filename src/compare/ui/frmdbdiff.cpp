/*
 * Drives the schema comparison wizard: it builds the pages, moves between them and keeps the
 * comparison engine in step with the widgets. GoNext is the hub, since leaving a page with Next
 * checks it or copies its widgets into the engine, then fills the page that follows. Object and
 * detail ticks are the exception: they reach the engine as soon as they change, through
 * SaveOptions. The summary and the run read the engine rather than the widgets, so a value has to
 * be stored before those pages are reached. Connections, templates and the run itself come from
 * the base class, which reports back through the overrides here.
 */
#include "compare/ui/frmdbdiff.h"

#include "app/batchtasks.h"
#include "app/datafolder.h"
#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/shellutil.h"
#include "app/tabrixconfig.h"
#include "app/textutil.h"
#include "app/ui/mainmenu.h"
#include "catalog/plugincollection.h"
#include "compare/schemadiff.h"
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
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Passing the list to the constructor inserts the item at once and gives the list ownership. The
// flag and state calls therefore act on an item already in the list and emit itemChanged, so
// callers block the list's signals while filling it.
void AddCheckItem(QListWidget *list, const QString &text, bool checked)
{
    auto *item = new QListWidgetItem(text, list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// The fields are positional, so their order must follow TDiffWizardKind.
const TDiffWizardKind kKind{"frmDBDiff", QStringLiteral("Database Diff"), 445, 344, QStringLiteral("SchemaDiffGuideUrl"),
                            QStringLiteral("DB-Diff"),
                            QStringLiteral("Use an existing template that you created previoiusly. "),
                            QStringLiteral("qdt"), true};
} // namespace

TfrmDBDiff::TfrmDBDiff(QWidget *owner) : TDiffWizard(owner, std::make_unique<TDifferentiator>(), kKind)
{
    tbTemplate = BuildTemplatePage();
    tbConnectParam = BuildConnectPage();
    tbSelectOptions = BuildOptionsPage();
    tbHTMLOptions = BuildHtmlPage();
    tbSummary = BuildSummaryPage();
    // The base class lays out the run page and calls this lambda to add the progress bar, so
    // pbProgress is null until BuildRunPage has run it.
    tbRunSave = BuildRunPage([this](QVBoxLayout *layout) {
        pbProgress = Named(new QProgressBar, "pbProgress");
        pbProgress->setRange(0, 100);
        pbProgress->setValue(0);
        layout->addWidget(pbProgress);
    });
    // GoBack steps through pgMain by index while GoNext names its pages, so this order has to
    // match the chain in GoNext.
    AddPages({tbTemplate, tbConnectParam, tbSelectOptions, tbHTMLOptions, tbSummary, tbRunSave});
    connect(btnFinish, &QPushButton::clicked, this, &TfrmDBDiff::Finish);
}

TfrmDBDiff::~TfrmDBDiff() = default;

TDifferentiator *TfrmDBDiff::Engine() const
{
    // The static cast holds because the constructor gave the base class a TDifferentiator; a
    // different engine type there would make it undefined behaviour.
    return static_cast<TDifferentiator *>(GenericEngine());
}

QWidget *TfrmDBDiff::BuildOptionsPage()
{
    auto *page = Named(new QWidget, "tbSelectOptions");
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(Text(QStringLiteral("Please select the different objects that you wish to compare.")));
    auto *lists = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Primary Objects")));
    chkPrimaryObj = Named(new QListWidget, "chkPrimaryObj");
    left->addWidget(chkPrimaryObj);
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Detail Options")));
    chkDetailOptions = Named(new QListWidget, "chkDetailOptions");
    right->addWidget(chkDetailOptions);
    lists->addLayout(left);
    lists->addLayout(right);
    layout->addLayout(lists, 1);
    chkCaseSensitive = Named(new QCheckBox(QStringLiteral("Object name comparison must be case sensitive")),
                             "chkCaseSensitive");
    chkMatchSchema = Named(new QCheckBox(QStringLiteral("Compare owner/schema of the object along with the name")),
                           "chkMatchSchema");
    chkBothDb = Named(new QCheckBox(QStringLiteral("Run comparison with respect to both databases")), "chkBothDb");
    chkGenerateReportInMultipleFiles = Named(new QCheckBox(QStringLiteral("Span output report to multiple files")),
                                             "chkGenerateReportInMultipleFiles");
    chkHideMatchingEntries = Named(new QCheckBox(QStringLiteral("Hide matching entries")), "chkHideMatchingEntries");
    // With a new template these widget defaults are what the engine receives when the page is
    // left; an existing template overwrites them in GoNext.
    chkBothDb->setChecked(true);
    chkGenerateReportInMultipleFiles->setChecked(true);
    for (QCheckBox *c : {chkCaseSensitive, chkMatchSchema, chkBothDb, chkGenerateReportInMultipleFiles,
                         chkHideMatchingEntries})
        layout->addWidget(c);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Report file name:")));
    txtReportFileName = Named(new QLineEdit, "txtReportFileName");
    row->addWidget(txtReportFileName, 1);
    layout->addLayout(row);
    layout->addWidget(new QLabel(QStringLiteral("( Report will be created as an HTML file )")));
    connect(chkPrimaryObj, &QListWidget::currentRowChanged, this, [this] { ShowDetailOptions(); });
    // Ticks are stored at once because choosing another object refills the detail list from the
    // engine, which would drop any tick not yet saved.
    connect(chkPrimaryObj, &QListWidget::itemChanged, this, [this] { SaveOptions(); });
    connect(chkDetailOptions, &QListWidget::itemChanged, this, [this] { SaveOptions(); });
    return page;
}

QWidget *TfrmDBDiff::BuildHtmlPage()
{
    auto *page = Named(new QWidget, "tbHTMLOptions");
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(Text(QStringLiteral("HTML Options - These options specifies the formating of the result. ")));
    auto *box = new QGroupBox(QStringLiteral("Style Sheet and Headers"));
    auto *boxLayout = new QVBoxLayout(box);
    rdbBuiltInCSS = Named(new QRadioButton(QStringLiteral("Use built-in Style Sheet. Tabrix will create one automatically")),
                          "rdbBuiltInCSS");
    rdbCustomCSS = Named(new QRadioButton(QStringLiteral("I want to use a custom style sheet")), "rdbCustomCSS");
    rdbCustomCSS->setChecked(true);
    txtCSSFileName = Named(new QLineEdit(QStringLiteral("DBDiff.css")), "txtCSSFileName");
    btnBrowse3 = Named(new QPushButton(QStringLiteral("Bro&wse")), "btnBrowse3");
    btnBrowse3->setToolTip(QStringLiteral("Browse"));
    auto *cssRow = new QHBoxLayout;
    cssRow->addWidget(txtCSSFileName, 1);
    cssRow->addWidget(btnBrowse3);
    boxLayout->addWidget(rdbBuiltInCSS);
    boxLayout->addWidget(rdbCustomCSS);
    boxLayout->addLayout(cssRow);
    layout->addWidget(box);
    layout->addWidget(new QLabel(QStringLiteral("Extended attributes")));
    // The row numbers are a contract with GoNext, which reads and writes them directly: 0 header,
    // 1 footer, 2 match image, 3 unmatch image.
    grdExtAttr = Named(new QTableWidget(4, 2), "grdExtAttr");
    grdExtAttr->horizontalHeader()->setVisible(false);
    grdExtAttr->verticalHeader()->setVisible(false);
    const QStringList labels = {QStringLiteral("Header file"), QStringLiteral("Footer file"),
                                QStringLiteral("Match image"), QStringLiteral("Unmatch image")};
    for (int r = 0; r < 4; ++r) {
        auto *label = new QTableWidgetItem(labels.at(r));
        label->setFlags(label->flags() & ~Qt::ItemIsEditable);
        grdExtAttr->setItem(r, 0, label);
        // The empty value cell needs a real item, because item(r, 1) returns null for a cell never
        // set and GoNext dereferences it.
        grdExtAttr->setItem(r, 1, new QTableWidgetItem);
    }
    layout->addWidget(grdExtAttr, 1);
    return page;
}

void TfrmDBDiff::OnProgressMessage(int kind, const QString &text)
{
    if (kind == 1) {
        lblProgress->setText(text);
        return;
    }
    // A text such as "40:Reading" moves the bar to 40 and shows "Reading". If the part before the
    // colon is no number, the bar goes to 50 and that part is dropped from the label. With no
    // colon, or with one in first place, the whole text is shown and the bar stays put.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon >= 1) {
        bool ok = false;
        const int value = text.left(colon).toInt(&ok);
        // After Stop the bar stays where the work stopped.
        if (!GenericEngine() || !GenericEngine()->StopRequested()) {
            pbProgress->setValue(ok ? value : 50);
            // Reads the bar back rather than using the parsed number, because QProgressBar ignores
            // values outside its range. RunEnded falls back on this figure.
            if (pbProgress->value() < pbProgress->maximum())
                m_lastBelowFull = pbProgress->value();
        }
        lblProgress->setText(text.mid(colon + 1));
    } else {
        lblProgress->setText(text);
    }
}

void TfrmDBDiff::ShowPage(QWidget *page)
{
    pgMain->setCurrentWidget(page);
    btnBack->setEnabled(page != tbTemplate);
    btnNext->setEnabled(page != tbRunSave);
    btnFinish->setEnabled(page == tbRunSave);
}

// Gives both engine sides the plugin for their current connection, or null when there is no
// connection, no plugin collection or no alias. GoNext passes side A's plugin to
// DefaultPrimaryObjects.
void TfrmDBDiff::ConnectionsChanged()
{
    TDBPluginCollection *plugins = GetPluginCollection();
    auto find = [&](TDirectDB *db) -> TDBPlugin * {
        if (!db || !plugins || db->options.pluginAlias.isEmpty())
            return nullptr;
        return plugins->FindByAlias(db->options.pluginAlias);
    };
    Engine()->SetPluginA(find(Engine()->ConnectionA()));
    Engine()->SetPluginB(find(Engine()->ConnectionB()));
}

void TfrmDBDiff::ShowDetailOptions()
{
    // Without the block, each added item would fire itemChanged and run SaveOptions on a
    // half-filled list.
    const QSignalBlocker block(chkDetailOptions);
    chkDetailOptions->clear();
    const int row = chkPrimaryObj->currentRow();
    const QList<TDBDiffPrimaryObjects> &objects = Engine()->PrimaryObjects();
    // The row indexes the engine's list directly, so both lists must keep the same order. With no
    // current row (-1) the detail list is left empty.
    if (row < 0 || row >= objects.size())
        return;
    for (const TDBDiffDetailOption &option : objects.at(row).detailOptions)
        AddCheckItem(chkDetailOptions, option.optionName, option.isSelected);
}

// Copies the ticks of both lists into the engine. The detail list shows one object's options, so
// those go to the first engine object whose name equals the current item's text; the object ticks
// are matched by position. Both loops stop at the shorter side.
void TfrmDBDiff::SaveOptions()
{
    QList<TDBDiffPrimaryObjects> &objects = Engine()->PrimaryObjects();
    const QListWidgetItem *current = chkPrimaryObj->currentItem();
    if (current) {
        for (TDBDiffPrimaryObjects &object : objects) {
            if (object.objName != current->text())
                continue;
            for (int i = 0; i < chkDetailOptions->count() && i < object.detailOptions.size(); ++i)
                object.detailOptions[i].isSelected = chkDetailOptions->item(i)->checkState() == Qt::Checked;
            break;
        }
    }
    for (int i = 0; i < chkPrimaryObj->count() && i < objects.size(); ++i)
        objects[i].isSelected = chkPrimaryObj->item(i)->checkState() == Qt::Checked;
}

void TfrmDBDiff::GoNext()
{
    // Page changes are refused during a run, so the engine's settings are not rewritten from here
    // while it works.
    if (m_working)
        return;
    QWidget *page = pgMain->currentWidget();
    if (page == tbTemplate) {
        if (btnExistingTemplate->isChecked()) {
            if (!LoadChosenTemplate({}))
                return;
            TDifferentiator *engine = Engine();
            auto pick = [](QComboBox *box, const QString &schema) {
                const int at = box->findText(schema);
                // findText gives -1 for an unknown schema; that, an empty name or a match on the
                // first entry leaves the box as it is.
                if (!schema.isEmpty() && at > 0)
                    box->setCurrentIndex(at);
            };
            pick(cmbUsersA, engine->schemaA);
            pick(cmbUsersB, engine->schemaB);
            // The widgets must take the template's values here, since leaving the later pages
            // writes them all back and would otherwise replace the template's settings with the
            // widget defaults. The two image names are filled in when the options page is left.
            txtReportFileName->setText(engine->outputFileName);
            chkCaseSensitive->setChecked(engine->caseSensitive);
            chkBothDb->setChecked(engine->bothDb);
            chkMatchSchema->setChecked(engine->matchSchema);
            chkGenerateReportInMultipleFiles->setChecked(engine->generateReportInMultipleFiles);
            chkHideMatchingEntries->setChecked(engine->hideMatchingEntries);
            txtCSSFileName->setText(engine->cssFileName);
            (engine->useBuiltInCSS ? rdbBuiltInCSS : rdbCustomCSS)->setChecked(true);
            grdExtAttr->item(0, 1)->setText(engine->htmlHeader);
            grdExtAttr->item(1, 1)->setText(engine->htmlFooter);
        }
        ShowPage(tbConnectParam);
    } else if (page == tbConnectParam) {
        if (!TakeConnectPage())
            return;
        // Defaults go in only when the list is empty, so choices from a template or from an
        // earlier visit to the options page survive.
        if (Engine()->PrimaryObjects().isEmpty())
            Engine()->PrimaryObjects() = TDifferentiator::DefaultPrimaryObjects(Engine()->PluginA());
        {
            // Blocks both the itemChanged signals of the refill and the row change from
            // setCurrentRow, which is why ShowDetailOptions is called by hand afterwards.
            const QSignalBlocker block(chkPrimaryObj);
            chkPrimaryObj->clear();
            for (const TDBDiffPrimaryObjects &object : Engine()->PrimaryObjects())
                AddCheckItem(chkPrimaryObj, object.objName, object.isSelected);
            chkPrimaryObj->setCurrentRow(0);
        }
        ShowDetailOptions();
        DefaultReportFile(txtReportFileName, QStringLiteral("DbDiffReport.htm"));
        ShowPage(tbSelectOptions);
    } else if (page == tbSelectOptions) {
        SaveOptions();
        Engine()->outputFileName = txtReportFileName->text().trimmed();
        Engine()->caseSensitive = chkCaseSensitive->isChecked();
        Engine()->bothDb = chkBothDb->isChecked();
        Engine()->matchSchema = chkMatchSchema->isChecked();
        Engine()->generateReportInMultipleFiles = chkGenerateReportInMultipleFiles->isChecked();
        Engine()->hideMatchingEntries = chkHideMatchingEntries->isChecked();
        // At a grid width of 600 the columns get 180 and 396 pixels, leaving 24 spare.
        grdExtAttr->setColumnWidth(0, grdExtAttr->width() * 30 / 100);
        grdExtAttr->setColumnWidth(1, grdExtAttr->width() * 66 / 100);
        // A blank image name is shown as its default, and leaving the HTML page stores that text,
        // so the default ends up in the engine too.
        grdExtAttr->item(2, 1)->setText(Engine()->imageMatch.trimmed().isEmpty() ? QStringLiteral("check.gif")
                                                                                 : Engine()->imageMatch);
        grdExtAttr->item(3, 1)->setText(Engine()->imageUnMatch.trimmed().isEmpty() ? QStringLiteral("cross.gif")
                                                                                   : Engine()->imageUnMatch);
        ShowPage(tbHTMLOptions);
    } else if (page == tbHTMLOptions) {
        Engine()->cssFileName = txtCSSFileName->text().trimmed();
        Engine()->useBuiltInCSS = rdbBuiltInCSS->isChecked();
        Engine()->htmlHeader = grdExtAttr->item(0, 1)->text();
        Engine()->htmlFooter = grdExtAttr->item(1, 1)->text();
        Engine()->imageMatch = grdExtAttr->item(2, 1)->text();
        Engine()->imageUnMatch = grdExtAttr->item(3, 1)->text();
        // Has to follow the assignments above, as the summary is built from the engine.
        BuildSummary();
        ShowPage(tbSummary);
    } else if (page == tbSummary) {
        lblProgress->clear();
        // Cleared so that a stopped run cannot fall back to a figure left by an earlier one.
        m_lastBelowFull = 0;
        ShowPage(tbRunSave);
    }
}

// A stopped run wrote no report: its bar never says the work was all done.
void TfrmDBDiff::RunEnded(bool stopped)
{
    // If the bar went from 97 to 100 before the stop took effect, it drops back to 97; a bar below
    // its maximum is left alone.
    if (stopped && pbProgress->value() >= pbProgress->maximum())
        pbProgress->setValue(m_lastBelowFull);
}

// Going back stores nothing: apart from the ticks, edits on the page being left stay in its
// widgets until Next is used there.
void TfrmDBDiff::GoBack()
{
    if (m_working)
        return;
    const int index = pgMain->currentIndex();
    if (index > 0)
        ShowPage(pgMain->widget(index - 1));
}

// A selected object gets a "name - Yes" line followed by its options, indented by a tab, each with
// Yes or No. An unselected one gets just "name - No", and a blank line closes each object.
void TfrmDBDiff::BuildSummary()
{
    auto yes = [](bool on) { return on ? QStringLiteral("Yes") : QStringLiteral("No"); };
    QStringList lines;
    SummaryHead(lines);
    for (const TDBDiffPrimaryObjects &object : Engine()->PrimaryObjects()) {
        lines << object.objName + QStringLiteral(" - ") + yes(object.isSelected);
        if (object.isSelected) {
            for (const TDBDiffDetailOption &option : object.detailOptions)
                lines << QStringLiteral("\t") + option.optionName + QStringLiteral(" - ") + yes(option.isSelected);
        }
        lines << QString();
    }
    txtSummary->setPlainText(lines.join(QLatin1Char('\n')));
}

// Runs from btnFinish, which ShowPage enables on the last page alone, so by then GoNext has stored
// the settings of the earlier pages.
void TfrmDBDiff::Finish()
{
    RunAndSaveReport();
}

void InstallSchemaDiffWizard(QWidget *mainWindow)
{
    InstallComparisonWizard<TfrmDBDiff>(mainWindow, &TMainMenuHooks::schemaDiffWindow, &TBatchHooks::SchemaDiff);
}
