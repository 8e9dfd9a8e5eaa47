// The query window: its controls, creation, first showing, closing and
// destruction, its pages and the window messages it handles.
#include "query/ui/frmwork.h"
#include "query/ui/historytab.h"
#include "query/ui/querypages.h"
#include "browser/ui/cataloggrid.h"
#include "query/querywindowservices.h"

#include "app/ui/application.h"
#include "app/debuglog.h"
#include "app/ui/editorsettings.h"
#include "app/ui/frmstatusmessage.h"
#include "app/globals.h"
#include "app/ui/imainframe.h"
#include "app/msgbox.h"
#include "app/settingsstore.h"
#include "app/startupsettings.h"
#include "app/windowmessage.h"
#include "app/msgmanager.h"
#include "app/shellutil.h"
#include "query/querytools.h"
#include "dbaccess/directdb.h"
#include "results/ui/resultarea.h"
#include "results/ui/resultdisplay.h"
#include "results/ui/resultpages.h"
#include "browser/ui/catalogtab.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QSizePolicy>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QFileDialog>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>

#include <Qsci/qsciscintilla.h>

namespace {
// Minimum widths in pixels of the status panels, indexed like m_statusPanels and the panel numbers
// that SetStatusPanelText takes. The loop in BuildDesign runs to 5, so a new panel needs the
// array, the loop and the range checks of both panel text methods changed together.
const int kStatusPanelWidths[5] = {90, 250, 30, 70, 50};

// A compact picture button of the tool bar; its hint is the tool tip.
QToolButton *toolButton(QWidget *parent, QLayout *layout, const char *name, const QString &hint,
                        QStyle::StandardPixmap picture)
{
    // The hint is also set as the button's text. ToolButtonIconOnly keeps that text off the
    // screen, so the picture alone takes up room in the bar.
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    b->setStatusTip(hint);
    b->setText(hint);
    b->setIcon(parent->style()->standardIcon(picture));
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setAutoRaise(true);
    layout->addWidget(b);
    return b;
}

// Read-only result texts keep a caret: the arrow keys, Page Up/Down, Home,
// End and Shift with them move through the text and select it.
constexpr Qt::TextInteractionFlags kReadOnlyTextKeys = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;

// A result page control with its Messages tab (the last tab, tag 0).
TResultPages *resultPages(QWidget *parent, const char *pagesName, const char *messagesTabName, const char *messagesName,
                        QPlainTextEdit **messages)
{
    auto *pages = new TResultPages(parent);
    pages->setObjectName(QString::fromLatin1(pagesName));
    pages->setTabPosition(TResultPages::South);
    // Made without a parent: addTab below hands the page to the tab control, which then owns and
    // frees it.
    auto *tab = new QWidget;
    tab->setObjectName(QString::fromLatin1(messagesTabName));
    tab->setProperty("Tag", 0);
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    *messages = new QPlainTextEdit(tab);
    (*messages)->setObjectName(QString::fromLatin1(messagesName));
    (*messages)->setReadOnly(true);
    (*messages)->setTextInteractionFlags(kReadOnlyTextKeys);
    layout->addWidget(*messages);
    pages->addTab(tab, QStringLiteral("Messages"));
    return pages;
}

QPlainTextEdit *answerText(QWidget *parent, const char *name)
{
    // Starts hidden and shares its layout with a page control, so it takes no room until something
    // shows it. Wrapping is off to keep a result row on one line, however wide it is.
    auto *t = new QPlainTextEdit(parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setReadOnly(true);
    t->setTextInteractionFlags(kReadOnlyTextKeys);
    t->setLineWrapMode(QPlainTextEdit::NoWrap);
    t->hide();
    return t;
}
// Draws a page entry; while a run is under way every entry shows the
// running animation's frame in front of its text.
class TPageEntryDelegate : public QStyledItemDelegate
{
public:
    TPageEntryDelegate(TfrmWork *window, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_window(window)
    {
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The option arrives const, so the animation picture goes into a copy. The base paint
        // fills in the item's own data afterwards, which means an entry with a decoration of its
        // own would replace this icon.
        QStyleOptionViewItem o = option;
        if (m_window->tmrWorld->isActive()) {
            static const QStyle::StandardPixmap frames[4] = {QStyle::SP_ArrowUp, QStyle::SP_ArrowRight,
                                                             QStyle::SP_ArrowDown, QStyle::SP_ArrowLeft};
            o.features |= QStyleOptionViewItem::HasDecoration;
            // animationFrame is advanced by tmrWorldTimer; the modulo keeps the index inside the
            // four pictures whatever value the field holds.
            o.icon = m_window->style()->standardIcon(frames[m_window->animationFrame % 4]);
            o.decorationSize = QSize(16, 16);
        }
        QStyledItemDelegate::paint(painter, o, index);
    }

private:
    // Not owned. The delegate is a child of the window's page list, so it is freed along with the
    // window's controls.
    TfrmWork *m_window;
};
} // namespace

// ---- construction ---------------------------------------------------------------

TfrmWork::TfrmWork(QWidget *owner, const TCommandLineOptions &options, IMainFrame *mainForm)
    : QWidget(owner)
    , startOptions(options)
    , mainForm(mainForm)
{
    // The order of the calls matters: BuildDesign creates the controls, the catalog tab and the
    // query pages, the result display and result area follow, and FormCreate comes last because it
    // sets the starting state of what the others made. Connecting and loading files wait for the
    // first showing, in FormShow.
    setObjectName(QStringLiteral("frmWork"));
    // An accepted close also deletes the object, so the destructor follows closeEvent and has to
    // cope with what FormClose already released.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Query"));
    setWindowIcon(ProgramIcon());
    resize(875, 543);
    BuildDesign();
    CreateResultDisplay();
    CreateResultArea();
    m_runner = std::make_unique<TQueryRunner>(this);
    FormCreate();
}

// Builds the window from top to bottom: tool panel, splitter with the pages, status bar. Signals
// are connected near the end, once the controls exist: QTabWidget already reports a current page
// when its first tab is added, and the handler for that uses panels and tabs that would not be
// there yet.
void TfrmWork::BuildDesign()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Tool panel: the Query tool bar (the catalog and history tool bars belong
    // to their own parts of the window).
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(31);
    auto *panelLayout = new QHBoxLayout(Panel1);
    panelLayout->setContentsMargins(2, 2, 2, 2);
    pnlQuery = new QWidget(Panel1);
    pnlQuery->setObjectName(QStringLiteral("pnlQuery"));
    panelLayout->addWidget(pnlQuery);
    auto *bar = new QHBoxLayout(pnlQuery);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(2);
    btnNew = toolButton(pnlQuery, bar, "btnNew", QStringLiteral("New Query Page"), QStyle::SP_FileIcon);
    btnOpen = toolButton(pnlQuery, bar, "btnOpen", QStringLiteral("Open SQL Script"), QStyle::SP_DialogOpenButton);
    btnSave = toolButton(pnlQuery, bar, "btnSave", QStringLiteral("Save Script"), QStyle::SP_DialogSaveButton);
    btnSaveWorkbook = toolButton(pnlQuery, bar, "btnSaveWorkbook", QStringLiteral("Save Workbook"), QStyle::SP_DriveHDIcon);
    auto *pagesLabel = new QLabel(QStringLiteral("  Available Query Pages: "), pnlQuery);
    bar->addWidget(pagesLabel);
    cmbQueries = new QComboBox(pnlQuery);
    cmbQueries->setObjectName(QStringLiteral("cmbQueries"));
    cmbQueries->setMinimumWidth(200);
    bar->addWidget(cmbQueries);
    btnClearQueries = toolButton(pnlQuery, bar, "btnClearQueries", QStringLiteral("Delete Current Query Page"), QStyle::SP_TrashIcon);
    btnRunQuery = toolButton(pnlQuery, bar, "btnRunQuery", QStringLiteral("Execute Queries"), QStyle::SP_MediaPlay);
    btnStopQuery = toolButton(pnlQuery, bar, "btnStopQuery", QStringLiteral("Stop Running Query"), QStyle::SP_MediaStop);
    bar->addStretch(1);
    // The catalog and history tool bars: their parts of the window fill them.
    pnlCatalog = new QWidget(Panel1);
    pnlCatalog->setObjectName(QStringLiteral("pnlCatalog"));
    // A layout constructed with a widget installs itself on that widget, so the pointer need not
    // be kept; the next line reaches it through layout().
    new QHBoxLayout(pnlCatalog);
    pnlCatalog->layout()->setContentsMargins(0, 0, 0, 0);
    pnlCatalog->hide();
    panelLayout->addWidget(pnlCatalog);
    pnlHistory = new QWidget(Panel1);
    pnlHistory->setObjectName(QStringLiteral("pnlHistory"));
    new QHBoxLayout(pnlHistory);
    pnlHistory->layout()->setContentsMargins(0, 0, 0, 0);
    pnlHistory->hide();
    panelLayout->addWidget(pnlHistory);
    root->addWidget(Panel1);

    ppmExecution = new QMenu(this);
    ppmExecution->setObjectName(QStringLiteral("ppmExecution"));
    // Appends an action to the menu, so the order of the calls below is the order of the entries,
    // with the separators placed between them.
    auto item = [this](const char *name, const QString &caption) {
        QAction *a = ppmExecution->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    ExecuteQueries1 = item("ExecuteQueries1", QStringLiteral("Execute Queries"));
    ExecuteQueriesinGrid1 = item("ExecuteQueriesinGrid1", QStringLiteral("Execute Queries in Grid"));
    ExecuteQueriesinText1 = item("ExecuteQueriesinText1", QStringLiteral("Execute Queries in Text"));
    ExecuteQueriesinForm1 = item("ExecuteQueriesinForm1", QStringLiteral("Execute Queries in Form"));
    ppmExecution->addSeparator();
    ppmExplain2 = item("ppmExplain2", QStringLiteral("Explain Query"));
    ppmExplain2->setEnabled(false); // needs a plug-in with explain support
    ppmExecution->addSeparator();
    ExporttoSQLScript1 = item("ExporttoSQLScript1", QStringLiteral("Export results to SQL Script"));
    Exporttodatasource1 = item("Exporttodatasource1", QStringLiteral("Export results"));
    ExporttoHTML1 = item("ExporttoHTML1", QStringLiteral("Publish to HTML"));
    btnRunQuery->setMenu(ppmExecution);
    // The button has two parts: a click on the picture emits clicked and runs btnRunQueryClick,
    // while the arrow beside it opens the menu.
    btnRunQuery->setPopupMode(QToolButton::MenuButtonPopup);

    // Main page control.
    // The integrated layout's tree holder left of the page control.
    splIntegrated = new QSplitter(Qt::Horizontal, this);
    splIntegrated->setObjectName(QStringLiteral("splIntegrated"));
    splIntegrated->setChildrenCollapsible(false);
    root->addWidget(splIntegrated, 1);
    pnlIntegratedHolder = new QWidget(splIntegrated);
    pnlIntegratedHolder->setObjectName(QStringLiteral("pnlIntegratedHolder"));
    new QVBoxLayout(pnlIntegratedHolder);
    pnlIntegratedHolder->layout()->setContentsMargins(0, 0, 0, 0);
    pgcMain = new QTabWidget(splIntegrated);
    pgcMain->setObjectName(QStringLiteral("pgcMain"));
    // Index 1 is the page control: it takes the extra width when the window grows and the tree
    // holder keeps its own. The starting sizes 220 + 655 add up to the 875 pixels the constructor
    // gives the window.
    splIntegrated->setStretchFactor(1, 1);
    splIntegrated->setSizes({220, 655});

    tbQuery = new QWidget;
    tbQuery->setObjectName(QStringLiteral("tbQuery"));
    auto *queryLayout = new QVBoxLayout(tbQuery);
    queryLayout->setContentsMargins(0, 0, 0, 0);
    pnlQueryHolder = new QWidget(tbQuery);
    pnlQueryHolder->setObjectName(QStringLiteral("pnlQueryHolder"));
    queryLayout->addWidget(pnlQueryHolder);
    auto *holderLayout = new QVBoxLayout(pnlQueryHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    splInline = new QSplitter(Qt::Vertical, pnlQueryHolder);
    splInline->setObjectName(QStringLiteral("splInline"));
    holderLayout->addWidget(splInline);
    txtQuery = new QsciScintilla(splInline);
    txtQuery->setObjectName(QStringLiteral("txtQuery"));
    pnlInline = new QWidget(splInline);
    pnlInline->setObjectName(QStringLiteral("pnlInline"));
    auto *inlineLayout = new QVBoxLayout(pnlInline);
    inlineLayout->setContentsMargins(0, 0, 0, 0);
    pnlTips = new QWidget(pnlInline);
    pnlTips->setObjectName(QStringLiteral("pnlTips"));
    auto *tipsLayout = new QVBoxLayout(pnlTips);
    // "@tutorial" is a marker, not a text to show. The list yields five labels without a tutorial
    // address, and seven with one, since the marker then turns into two labels.
    for (const char *tip : {"Usage Tips:",
                            "Type SQL scripts in the query window and click the \"Play\" button to run",
                            "@tutorial",
                            "Navigate to different database objects in the catalog tree",
                            "Drag and drop either a text file or MS Excel workbook in catalog tree to import",
                            "Drag and drop a .SQL file in the query window to open it"}) {
        if (QLatin1String(tip) == QLatin1String("@tutorial")) {
            // The tutorial line shows only when a tutorial address is configured.
            const QString address = ReadSetting(QStringLiteral("TutorialAddress"), QString()).trimmed();
            if (address.isEmpty())
                continue;
            auto *line = new QLabel(QStringLiteral("Watch the tutorial videos at ") + address, pnlTips);
            line->setObjectName(QStringLiteral("lblTutorial"));
            tipsLayout->addWidget(line);
            auto *watch = new QLabel(QStringLiteral("<a href=\"watch\">Watch now</a>"), pnlTips);
            watch->setObjectName(QStringLiteral("lblWatchNow"));
            // The address is captured by value because the local variable is gone by the time the
            // link is clicked. The link's own target, "watch", is ignored.
            connect(watch, &QLabel::linkActivated, this, [address] { OpenUrl(address); });
            tipsLayout->addWidget(watch);
            continue;
        }
        auto *l = new QLabel(QString::fromLatin1(tip), pnlTips);
        tipsLayout->addWidget(l);
    }
    tipsLayout->addStretch(1);
    // The tips, the plain text answer and the result pages share this one layout below the editor;
    // which of them takes up room depends on which are visible.
    inlineLayout->addWidget(pnlTips);
    txtAnswerInline = answerText(pnlInline, "txtAnswerInline");
    inlineLayout->addWidget(txtAnswerInline);
    pgcAnswerInline = resultPages(pnlInline, "pgcAnswerInline", "tbMessagesInline", "txtMessagesInline",
                                  &txtMessagesInline);
    inlineLayout->addWidget(pgcAnswerInline);
    splInline->setStretchFactor(0, 1);
    splInline->setStretchFactor(1, 1);
    pgcMain->addTab(tbQuery, QStringLiteral("Query"));

    tbResult = new QWidget;
    tbResult->setObjectName(QStringLiteral("tbResult"));
    auto *resultLayout = new QVBoxLayout(tbResult);
    resultLayout->setContentsMargins(0, 0, 0, 0);
    txtAnswer = answerText(tbResult, "txtAnswer");
    resultLayout->addWidget(txtAnswer);
    pgcAnswer = resultPages(tbResult, "pgcAnswer", "tbMessages", "txtMessages", &txtMessages);
    resultLayout->addWidget(pgcAnswer);
    pgcMain->addTab(tbResult, QStringLiteral("Result"));

    // The catalog browser and the history fill these tabs.
    tbCatalog = new QWidget;
    tbCatalog->setObjectName(QStringLiteral("tbCatalog"));
    auto *catalogLayout = new QVBoxLayout(tbCatalog);
    catalogLayout->setContentsMargins(0, 0, 0, 0);
    splMain = new QSplitter(Qt::Horizontal, tbCatalog);
    splMain->setObjectName(QStringLiteral("splMain"));
    splMain->setToolTip(QStringLiteral("Move this line to resize window"));
    splMain->setChildrenCollapsible(false);
    catalogLayout->addWidget(splMain);
    pnlClassicHolder = new QWidget(splMain);
    pnlClassicHolder->setObjectName(QStringLiteral("pnlClassicHolder"));
    new QVBoxLayout(pnlClassicHolder);
    pnlClassicHolder->layout()->setContentsMargins(0, 0, 0, 0);
    pnlCatalogDetails = new QWidget(splMain);
    pnlCatalogDetails->setObjectName(QStringLiteral("pnlCatalogDetails"));
    auto *detailsLayout = new QVBoxLayout(pnlCatalogDetails);
    detailsLayout->setContentsMargins(0, 0, 0, 0);
    splMain->setStretchFactor(1, 1);
    splMain->setSizes({220, 600});
    pgcMain->addTab(tbCatalog, QStringLiteral("&Catalog"));
    tbHistory = new QWidget;
    tbHistory->setObjectName(QStringLiteral("tbHistory"));
    new QVBoxLayout(tbHistory);
    pgcMain->addTab(tbHistory, QStringLiteral("History"));
    CreateCatalogTab();

    stbMain = new QStatusBar(this);
    stbMain->setObjectName(QStringLiteral("stbMain"));
    stbMain->setSizeGripEnabled(false);
    for (int i = 0; i < 5; ++i) {
        auto *panel = new QLabel(stbMain);
        panel->setObjectName(QStringLiteral("stbMainPanel%1").arg(i));
        panel->setMinimumWidth(kStatusPanelWidths[i]);
        if (i == 2 || i == 3)
            panel->setAlignment(Qt::AlignCenter);
        // A long connection text is clipped (and shown whole as a tip) rather
        // than pushing the run's status off the window.
        if (i == 1)
            panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Spare width is shared by panels 1 and 4, the connection text and the run's status. The
        // others have stretch 0 and do not grow with the bar.
        stbMain->addWidget(panel, i == 1 || i == 4 ? 1 : 0);
        m_statusPanels[i] = panel;
    }
    root->addWidget(stbMain);

    // The timers are only prepared here. tmrWorld ticks every 300 ms, so its four-frame animation
    // takes 1.2 seconds per turn; tmrAutoTip is started at the end of FormShow; tmrGeneralTask
    // fires once per start.
    tmrWorld = new QTimer(this);
    tmrWorld->setObjectName(QStringLiteral("tmrWorld"));
    tmrWorld->setInterval(300);
    tmrAutoTip = new QTimer(this);
    tmrAutoTip->setObjectName(QStringLiteral("tmrAutoTip"));
    tmrAutoTip->setInterval(500);
    tmrGeneralTask = new QTimer(this);
    tmrGeneralTask->setObjectName(QStringLiteral("tmrGeneralTask"));
    tmrGeneralTask->setSingleShot(true);

    dlgSaveResult = TQueryPages::MakeFileDialog(this, "dlgSaveResult", QFileDialog::AcceptSave, QStringLiteral("txt"),
                               {QStringLiteral("Text File (*.txt)")});

    connect(btnRunQuery, &QToolButton::clicked, this, &TfrmWork::btnRunQueryClick);
    connect(btnStopQuery, &QToolButton::clicked, this, &TfrmWork::btnStopQueryClick);
    connect(btnNew, &QToolButton::clicked, this, &TfrmWork::AddQueryPage);
    connect(btnOpen, &QToolButton::clicked, this, &TfrmWork::OpenScriptDialog);
    connect(btnSave, &QToolButton::clicked, this, [this] { SaveActiveTab(QString()); });
    connect(btnSaveWorkbook, &QToolButton::clicked, this, &TfrmWork::SaveWorkbook);
    connect(ExporttoSQLScript1, &QAction::triggered, this, &TfrmWork::ShowInsertScriptExport);
    connect(Exporttodatasource1, &QAction::triggered, this, &TfrmWork::ShowExportWizard);
    connect(ExporttoHTML1, &QAction::triggered, this, &TfrmWork::ShowHTMLPublisher);
    connect(tmrAutoTip, &QTimer::timeout, this, &TfrmWork::tmrAutoTipTimer);
    connect(pgcMain, &QTabWidget::currentChanged, this, [this] {
        // Swaps the tool bars to match the page. Query and Result share one handler, the History
        // case is done in place, and pgcMainChange follows in every case, after the page's own
        // step.
        QWidget *tab = pgcMain->currentWidget();
        if (tab == tbQuery || tab == tbResult)
            tbResultShow();
        else if (tab == tbCatalog)
            tbCatalogShow();
        else if (tab == tbHistory) {
            pnlQuery->hide();
            pnlCatalog->hide();
            pnlHistory->show();
        }
        pgcMainChange();
    });
    connect(splIntegrated, &QSplitter::splitterMoved, this, [this] {
        // Copies the width of the integrated tree holder to the classic splitter, so the tree
        // keeps its width when the layout is switched. The details side keeps its present size.
        // setSizes does not emit splitterMoved, so this does not set off the handler connected
        // next.
        splMain->setSizes({pnlIntegratedHolder->width(), splMain->sizes().value(1) });
    });
    connect(splMain, &QSplitter::splitterMoved, this, &TfrmWork::CatalogSplitterMoved);
    connect(txtQuery, &QsciScintilla::cursorPositionChanged, this, &TfrmWork::ShowCaretPosition);
    connect(txtAnswer, &QPlainTextEdit::cursorPositionChanged, this, &TfrmWork::ShowCaretPosition);
    connect(txtAnswerInline, &QPlainTextEdit::cursorPositionChanged, this, &TfrmWork::ShowCaretPosition);
    // The inline results were entered after the editor was last clicked.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // No focus widget means that the program itself lost the focus; the flag then keeps its
        // value. It also keeps it when the focus moves to something outside both areas, such as a
        // tool bar control, so a command started there still knows where the user last worked.
        if (!now)
            return;
        if (pnlInline->isAncestorOf(now))
            focusInInlineResults = true;
        else if (now == txtQuery || txtQuery->isAncestorOf(now))
            focusInInlineResults = false;
    });
    // A scroll area gets its mouse and drag events on the viewport but its key events on the
    // widget itself, so the filter has to sit on both to see them all.
    txtQuery->viewport()->installEventFilter(this);
    txtQuery->installEventFilter(this);
    txtQuery->viewport()->setAcceptDrops(true);
    // Without tracking, Qt reports mouse moves only while a button is held. The panels cover the
    // bar and receive the moves themselves, so they need tracking and the filter as well.
    stbMain->setMouseTracking(true);
    for (QLabel *panel : m_statusPanels) {
        panel->setMouseTracking(true);
        panel->installEventFilter(this);
    }
    stbMain->installEventFilter(this);
    cmbQueries->setItemDelegate(new TPageEntryDelegate(this, cmbQueries));
    ApplyTabImages();
    connect(ExecuteQueries1, &QAction::triggered, this, &TfrmWork::ExecuteQueries);
    // The numbers are display modes: 0 is grid, 1 is text and 2 is form, as the captions of the
    // three entries say.
    connect(ExecuteQueriesinGrid1, &QAction::triggered, this, [this] { ExecuteWithDisplayMode(0); });
    connect(ExecuteQueriesinText1, &QAction::triggered, this, [this] { ExecuteWithDisplayMode(1); });
    connect(ExecuteQueriesinForm1, &QAction::triggered, this, [this] { ExecuteWithDisplayMode(2); });
    connect(ppmExplain2, &QAction::triggered, this, [this] { ExplainQuery(); });
    connect(tmrWorld, &QTimer::timeout, this, &TfrmWork::tmrWorldTimer);
    connect(tmrGeneralTask, &QTimer::timeout, this, &TfrmWork::tmrGeneralTaskTimer);
    // Keeps the Save button in step with the editor's modified flag. The signal comes only when
    // the flag changes, which is why FormShow also sets the button directly.
    connect(txtQuery, &QsciScintilla::modificationChanged, this, [this](bool modified) { btnSave->setEnabled(modified); });
    // Has to come before the Debug entry is added below, because that entry goes into a menu owned
    // by m_queryPages.
    CreateQueryPages();
    UpdateToolEntries();
    AttachInsight();
    Debug1 = m_queryPages->ppmQuery->addAction(QStringLiteral("Debug"));
    Debug1->setObjectName(QStringLiteral("Debug1"));
    connect(Debug1, &QAction::triggered, this, &TfrmWork::Debug1Click);
}

void TfrmWork::FormCreate()
{
    resultCornerPadding = QString(58, QLatin1Char(' '));
    // Results go into the query window unless the setting holds something other than "1"; a
    // missing setting counts as "1".
    SetResultsInQueryWindow(ReadSetting(QStringLiteral("ResultsInQueryWindow"), QStringLiteral("1")) ==
                            QLatin1String("1"));
    // There is no action when the window has no main frame, hence the test. The tick follows
    // resultsInQueryTab, the state in effect, rather than the stored setting.
    if (QAction *inlineItem = MainFormAction("mnuInline"))
        inlineItem->setChecked(resultsInQueryTab);
    pgcMain->setCurrentWidget(tbQuery);
    // The window starts unconnected with its catalog still to be loaded. FormShow connects, and
    // clears catalogPending if the connection's options ask for the catalog straight away.
    connected = false;
    CatalogTab()->catalogPending = true;
    ApplyEditorSettings(txtQuery);
    btnStopQuery->setEnabled(false);
    CreateHistoryTab();
}

void TfrmWork::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    ShowFirstTime();
}

// Show events come again whenever the window is hidden and shown, but FormShow must run once. The
// flag is set before the call because FormShow can open dialogs and handle messages, and a further
// show event arriving then must not start it a second time.
void TfrmWork::ShowFirstTime()
{
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    FormShow();
}

// Does the start-up work that needs a visible window: opens the first page or the start-up file,
// runs a task script if there is one, connects, loads the catalog if asked to, and warns about
// ODBC tracing. The steps depend on this order, and a task script that ends the program cuts it
// short.
void TfrmWork::FormShow()
{
    btnSave->setEnabled(false);
    pnlTips->setVisible(true);
    // Taken as a copy, so the extension test further down looks at the same name that was opened,
    // even if the global changes in between.
    const QString startupFile = FileToOpen;
    if (!startupFile.isEmpty()) {
        OpenStartupFile(startupFile);
    } else {
        m_queryPages->CreateQueryPage(QString());
    }
    // Lower case makes the extension test ignore case: "JOB.QXF" counts as a task script.
    // RunStartupTaskScript is called only after a match, and when it returns false, because the
    // user declined or the script did not end the program, the normal start goes on below.
    const QString lower = startupFile.toLower();
    if ((lower.endsWith(QLatin1String(".qxf")) || lower.endsWith(QLatin1String(".tabrixscript")))
        && RunStartupTaskScript()) {
        // The program is closing: no login, no catalog. Anything that waits
        // for events here (a login dialog) would let the close free this
        // window under its own feet.
        txtQuery->setModified(false);
        btnSave->setEnabled(false);
        return;
    }
    // The login is skipped if the window is already connected at this point, so a connection made
    // during the steps above is kept.
    if (!connected)
        connected = Connect(false);
    // Both the flag and the pointer are tested because they are separate state: connected alone
    // does not prove there is an object to read the options from. If the option is off,
    // catalogPending stays true and the catalog still counts as not loaded.
    if (connected && connection && connection->options.loadCatalogAfterConnection) {
        ShowStatusMessage(QStringLiteral("Fetching database catalog. Please wait..."));
        CatalogTab()->RefreshCatalog(true);
        ShowStatusMessage(QString());
        CatalogTab()->catalogPending = false;
    }
    // Splits the height evenly between editor and results. It is done here rather than in
    // BuildDesign because the window has its real height only once it is shown; the splitter
    // scales the two equal figures to the room it has.
    if (resultsInQueryTab)
        splInline->setSizes({height() / 2, height() / 2});
    if (connected && connection) {
        const QString trace = connection->GetTraceFile();
        // "-1" is the answer for tracing switched off; any other answer is taken as the name of a
        // trace file.
        if (trace != QLatin1String("-1")) {
            DebugLog(QStringLiteral("ODBC Tracing is ON. Tabrix will run very slow. Trace file name is ") + trace);
            txtQuery->setText(QStringLiteral(
                "-- WARNING -- \r\n"
                "-- ODBC Tracing is ON. This will have a significant impact on performance. \r\n"
                "-- To switch it off, go to Control Panel/Administrative Tools/Data Sources (ODBC) \r\n"
                "-- Click on Tracing and turn it off. You will have to restart Tabrix for the change \r\n"
                "-- to take effect"));
        }
    }
    // Text put in by the program must not count as the user's edit, or an untouched window would
    // offer to save it. This therefore comes after the last setText.
    txtQuery->setModified(false);
    btnSave->setEnabled(false);
    tmrAutoTip->start();
}

// The page is created first so that there is one to take the file. RunStartupTaskScript relies on
// both steps: it reads the script from txtQuery and the name for its question from scriptFileName.
void TfrmWork::OpenStartupFile(const QString &fileName)
{
    m_queryPages->CreateQueryPage(QString());
    m_queryPages->OpenScriptFile(fileName);
}

// Returns true only when the script asked for the program to end, which tells FormShow to stop
// there. A declined question and a script that simply ran through both give false.
bool TfrmWork::RunStartupTaskScript()
{
    // A task script opened by a person is shown first and runs only when
    // asked for; a scheduled or batch start runs it straight away.
    if (!IsUnattended()
        && !AskYesNo(QStringLiteral("The file ") + QFileInfo(m_queryPages->scriptFileName).fileName()
                     + QStringLiteral(" is a task script. It runs its function calls (connections, exports, "
                                      "mail) as they are written. Would you like to run it now?")))
        return false;
    TMessageManager *messages = TMessageManager::GetInstance();
    // Messages are captured for the length of the run. The list is cleared first so that it holds
    // this script's messages alone, and capturing is switched off again before the result is
    // returned.
    messages->SetCapturing(true);
    messages->Clear();
    bool terminate = false;
    RunTaskScript(txtQuery->text(), &terminate);
    messages->SetCapturing(false);
    return terminate;
}

// Hands the script to the handler registered in the window services and returns the text that the
// handler gives back. Without a handler the user is told, the result is empty and *terminate is
// left as it was, so callers should set it beforehand. A null `terminate` is allowed.
QString TfrmWork::RunTaskScript(const QString &script, bool *terminate)
{
    const auto &run = QueryWindowServices().runTaskScript;
    if (!run) {
        ShowInfo(FeatureNotAvailableText());
        return QString();
    }
    bool ending = false;
    const QString rest = run(this, script, &ending);
    if (terminate)
        *terminate = ending;
    return rest;
}

// ---- closing ----------------------------------------------------------------------

void TfrmWork::closeEvent(QCloseEvent *e)
{
    if (m_closing) {
        e->ignore(); // already being closed (the wait for the workers handles messages)
        return;
    }
    // Set only around FormCloseQuery, which may show questions and wait for workers. Messages are
    // handled meanwhile, so a second close request can arrive and must find the flag set.
    m_closing = true;
    const bool accepted = FormCloseQuery();
    m_closing = false;
    if (!m_closeAfterRun)
        ForgetCloseAnswers(); // a close that waits for the run keeps them for when it comes
    if (!accepted) {
        e->ignore();
        return;
    }
    // Reached once nothing can refuse the close any more. The connection and the runner stay alive
    // here; the destructor ends them.
    FormClose();
    e->accept();
    // Closed from inside (a run that ended, the last page deleted): the
    // MDI frame around the window goes with it.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        frame->deleteLater();
}

namespace {
const QString kTerminateQuestion =
    QStringLiteral("A query is running in the background. Would you like to terminate it?");
const QString kDiscardQuestion = QStringLiteral("Are you sure you want to close this query window without saving?");
} // namespace

// Asks the closing questions ahead of the close and remembers the answers, so that FormCloseQuery
// does not ask again. The first No ends it with both answers forgotten: with Yes to stopping the
// run and then No to discarding, m_terminateAnswered is reset too, and a later close asks both
// again.
bool TfrmWork::AskCloseQuestions()
{
    ForgetCloseAnswers();
    if (IsRunning()) {
        if (!AskYesNo(kTerminateQuestion))
            return false;
        m_terminateAnswered = true;
    }
    if (m_queryPages->AnyPageModified()) {
        if (!AskYesNo(kDiscardQuestion)) {
            m_terminateAnswered = false;
            return false;
        }
        m_discardAnswered = true;
    }
    return true;
}

void TfrmWork::ForgetCloseAnswers()
{
    m_terminateAnswered = false;
    m_discardAnswered = false;
}

// Decides whether the window may close; false leaves it open. The run is stopped first, since the
// later steps free or end things that a worker could still be using. Then come the unsaved pages,
// the statement lists, the open transaction and finally the settings to remember.
bool TfrmWork::FormCloseQuery()
{
    if (IsRunning()) {
        if (!m_terminateAnswered && !AskYesNo(kTerminateQuestion))
            return false;
        // Nothing is freed while a worker may still use the connection or the
        // statements: wait for the statement worker and the cancel worker.
        ShowStatusMessage(QStringLiteral("Cancel request sent. Waiting for server response..."));
        const bool waited = m_runner->CancelAndWait();
        ShowStatusMessage(QString());
        if (!waited) {
            // The run is on this thread, further down the stack: it stops at
            // its next statement and the window closes then.
            m_closeAfterRun = true;
            return false;
        }
    }
    // The question appears only if a page is modified and AskCloseQuestions has not already had a
    // Yes to it.
    if (m_queryPages->AnyPageModified() && !m_discardAnswered && !AskYesNo(kDiscardQuestion))
        return false;
    FreeStatementLists();
    if (!EndTransactionAtClose())
        return false;
    // The maximized state is stored only by the last window left in the MDI area. The state
    // belongs to the frame around the window, so the parent is asked, and the window itself only
    // if it has none.
    if (mainForm && mainForm->MdiArea()->subWindowList().size() == 1) {
        const QWidget *frame = parentWidget() ? parentWidget() : this;
        WriteSetting(QStringLiteral("ChildMax"), frame->isMaximized() ? QStringLiteral("1") : QStringLiteral("0"));
    }
    if (!m_queryPages->scriptFileName.isEmpty() && mainForm) {
        mainForm->AddRecentFile(m_queryPages->scriptFileName);
    }
    return true;
}

// Saves and releases what needs the window intact, with the grid sort stopped before anything it
// may be reading goes. On a normal close the destructor follows and calls StopGridSort,
// SaveNodeComments and FreePages once more, so these three must tolerate a second call.
void TfrmWork::FormClose()
{
    m_resultArea->StopGridSort();
    CatalogTab()->SaveCatalogCacheAtClose();
    CatalogTab()->SaveNodeComments();
    m_queryPages->FreePages();
    ClearResultTabs();
}

TfrmWork::~TfrmWork()
{
    // A grid sort ends before the grids go with the window's children.
    m_resultArea->StopGridSort();
    // Also reached without closing, when the program ends with the window open.
    if (m_runner && !m_runner->WorkersIdle()) {
        // The connection may already be gone or may never have been made, but the wait below is
        // needed either way as long as a worker is not idle.
        if (connection)
            connection->cancelRequested = true;
        m_runner->CancelAndWait();
    }
    // From here on event() swallows the numbered window messages. It has to be set before the
    // deletes below, because the handlers use the objects being freed.
    m_destroyed = true;
    m_catalogTab->SaveNodeComments();
    FormDestroy();
    // The runs are over (FormDestroy waited for them): nothing adds to the
    // history any more. The result area goes before the window's children
    // (the grids, the result display) it works on, and before the Catalog
    // tab whose lists it reads; the Catalog tab goes before the controls it
    // filled (the connection it read is gone); the history's and the pages'
    // controls go with the window's children.
    delete m_resultArea;
    m_resultArea = nullptr;
    delete m_catalogTab;
    m_catalogTab = nullptr;
    delete m_historyTab;
    m_historyTab = nullptr;
    delete m_queryPages;
    // Cleared because code that runs late may still look: UpdateCaption, for one, tests
    // m_queryPages before using it.
    m_queryPages = nullptr;
}

// The connection goes last. Resetting the runner waits for workers on their way out, and they may
// use the connection until that wait is over.
void TfrmWork::FormDestroy()
{
    m_queryPages->FreePages();
    m_runner.reset(); // waits for any worker still on its way out
    connection.reset(); // disconnects
}

// ---- window messages ---------------------------------------------------------------

bool TfrmWork::event(QEvent *e)
{
    // Zero means an ordinary Qt event, which goes on to QWidget. A nonzero number proves that the
    // event is a WindowMessageEvent, which is what makes the cast below valid.
    const int message = WindowMessageEvent::MessageOf(e);
    if (!message)
        return QWidget::event(e);
    if (m_destroyed)
        return true; // the run and the display are going: nothing is left to tell
    auto *m = static_cast<WindowMessageEvent *>(e);
    switch (message) {
    case 3024:
        OnDiagnostics();
        break;
    case 3025:
        // LParam carries a pointer to the text, not the text itself, so the sender must keep it
        // alive until this message has been handled.
        m_resultDisplay->OnAppendOutputMessage(reinterpret_cast<const char *>(m->LParam()));
        break;
    case 3026:
        SetRunningState();
        break;
    case 3027:
        m_runner->OnWorkerStopped();
        break;
    case 3028:
        OnStatusText(m->WParam(), m->LParam());
        break;
    case 3034:
        OnInfoMessages();
        break;
    case 3036:
        m_resultDisplay->OnShowFirstResultTab();
        break;
    case 3037:
        m_runner->OnStatementFinished(int(m->WParam()));
        break;
    case 3043:
        // Data at execution is never supplied by a run: the statement ends as
        // an error and the worker goes on.
        m_runner->OnStatementFinished(3);
        break;
    case 3047:
        // The number comes in LParam here, whereas 3037 carries its value in WParam; a sender that
        // mixes them up passes the wrong number without any error.
        m_runner->OnStatementStarted(int(m->LParam()));
        break;
    case 3044:
        // The answer goes back through the event's Result field, where the sender can read it
        // after delivery.
        m->Result = OnDataBagDrop(m->WParam(), m->LParam());
        break;
    case 3033:
        OnRunFromHistory(int(m->WParam()), int(m->LParam()));
        break;
    case 3038:
    case 3039:
    case 3041:
    case 3042:
    case 3046:
        // 3046 has two uses: with WParam 1 the window deals with it itself, otherwise it goes to
        // the registered handler like its neighbours. Without a handler Result keeps its value,
        // yet the message still counts as handled.
        if (message == 3046 && m->WParam() == 1) {
            OnChildDialogDone(m->WParam(), m->LParam());
            break;
        }
        if (const auto &handler = QueryWindowServices().windowMessage)
            m->Result = handler(this, message, m->WParam(), m->LParam());
        break;
    default:
        return QWidget::event(e);
    }
    return true;
}

void TfrmWork::OnStatusText(qintptr wParam, qintptr lParam)
{
    // Only kind 1 with a text is shown. LParam points to UTF-8 characters, which are converted to
    // a QString of their own, so the pointer is not needed after the return.
    if (wParam != 1 || !lParam)
        return;
    SetStatusPanelText(4, QString::fromUtf8(reinterpret_cast<const char *>(lParam)));
}

// ---- status bar, caption, layout ------------------------------------------------------

QString TfrmWork::StatusPanelText(int panel) const
{
    // A panel number outside 0 to 4 gives an empty text here and is ignored by SetStatusPanelText,
    // so callers need no check of their own.
    return panel >= 0 && panel < 5 ? m_statusPanels[panel]->text() : QString();
}

void TfrmWork::SetStatusPanelText(int panel, const QString &text)
{
    if (panel < 0 || panel >= 5)
        return;
    m_statusPanels[panel]->setText(text);
    if (panel == 1)
        m_statusPanels[panel]->setToolTip(text);
}

void TfrmWork::UpdateCaption(const QString &text)
{
    // The caption is the connection part plus a body. With a source shown as "Sales" and no file
    // it reads "Sales: Query - Untitled"; with the file a.sql it ends in "Query - a.sql". A given
    // text replaces the body but not the connection part.
    QString prefix = QStringLiteral("Not connected: ");
    if (connection && connection->connected)
        prefix = connection->GetDataSourceDisplayName(0) + QStringLiteral(": ");
    QString body = text;
    const QString fileName = m_queryPages ? m_queryPages->scriptFileName : QString();
    if (body.isEmpty())
        body = fileName.isEmpty() ? QStringLiteral("Query - Untitled") : QStringLiteral("Query - ") + fileName;
    setWindowTitle(prefix + body);
}

void TfrmWork::ShowStatusMessage(const QString &text)
{
    if (!frmStatusMessage)
        return;
    // An empty or blank text takes the message away, so callers end a wait with
    // ShowStatusMessage(QString()).
    if (text.trimmed().isEmpty()) {
        frmStatusMessage->pnlMain->setText(QString());
        frmStatusMessage->hide();
        return;
    }
    frmStatusMessage->pnlMain->setText(text);
    frmStatusMessage->show();
    // Lets the message paint before the caller starts work that blocks this thread. Other waiting
    // events are handled here too, so callers must expect state to change during this call;
    // closeEvent guards itself with m_closing for that reason.
    ProcessPendingMessages();
}

void TfrmWork::ShowQueryTab()
{
    if (pgcMain->currentWidget() != tbQuery)
        pgcMain->setCurrentWidget(tbQuery);
}

void TfrmWork::ShowTab(Tab tab)
{
    switch (tab) {
    case Tab::Query:
        pgcMain->setCurrentWidget(tbQuery);
        break;
    case Tab::Result:
        // With results shown in the query window the Result tab is not the place to go, so the
        // Query tab is chosen. CurrentTab then answers Tab::Query, not Tab::Result.
        pgcMain->setCurrentWidget(resultsInQueryTab ? tbQuery : tbResult);
        break;
    case Tab::Catalog:
        pgcMain->setCurrentWidget(tbCatalog);
        break;
    case Tab::History:
        pgcMain->setCurrentWidget(tbHistory);
        break;
    case Tab::Other:
        break;
    }
}

IQueryWindow::Tab TfrmWork::CurrentTab() const
{
    QWidget *w = pgcMain->currentWidget();
    if (w == tbQuery)
        return Tab::Query;
    if (w == tbResult)
        return Tab::Result;
    if (w == tbCatalog)
        return Tab::Catalog;
    if (w == tbHistory)
        return Tab::History;
    return Tab::Other;
}

void TfrmWork::FocusResultGrid()
{
    m_resultDisplay->FocusResultGrid();
}

QList<QsciScintilla *> TfrmWork::QueryEditors() const
{
    return {txtQuery};
}

QAction *TfrmWork::MainFormAction(const char *name) const
{
    // Gives null when the window has no main frame, so callers must test the result as FormCreate
    // does.
    return mainForm ? mainForm->MenuAction(QString::fromLatin1(name)) : nullptr;
}

bool TfrmWork::IsConnectedTo(const QString &dataSource, const QString &user) const
{
    // Both names must match exactly, including upper and lower case. The flag and the pointer are
    // checked first, so an unconnected window matches nothing.
    return connected && connection && connection->DataSource() == dataSource && connection->User() == user;
}

// ---- commands of later parts of the window -----------------------------------------------------


void TfrmWork::tmrWorldTimer()
{
    // Runs 0, 1, 2, 3 and back to 0. It advances even if no run is active, since the timer may
    // tick once more after the end; the progress text below is for a run alone.
    animationFrame = (animationFrame + 1) % 4;
    cmbQueries->update();
    if (!IsRunning())
        return;
    // How far the run has come: the statement of a script, the rows of the
    // result being fetched.
    QStringList progress;
    const int statements = int(m_runner->Statements().size());
    // A single statement gets no counter. CurrentStatement counts from 0, so index 2 of 5
    // statements reads "Statement 3 of 5".
    if (statements > 1)
        progress << QStringLiteral("Statement %1 of %2").arg(m_runner->CurrentStatement() + 1).arg(statements);
    const int rows = m_resultDisplay->LiveRowCount();
    // A negative count means there is no result being fetched; zero is a real count and is shown.
    // With both parts and English number format the panel reads "Statement 3 of 5, 1,200 rows
    // fetched".
    if (rows >= 0)
        progress << QLocale().toString(rows) + QStringLiteral(" rows fetched");
    // With nothing to report the panel is left alone, because OnStatusText writes to the same
    // panel and its text would otherwise be wiped at the next tick.
    if (!progress.isEmpty())
        SetStatusPanelText(4, progress.join(QStringLiteral(", ")));
}
