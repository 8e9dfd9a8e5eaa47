// The query window's two layouts, its tab tool panels and images, its status
// bar panels and its auto-tip timer.
#include "query/ui/frmwork.h"
#include "results/ui/resultpages.h"
#include "query/ui/historytab.h"
#include "query/windowinsight.h"
#include "browser/ui/cataloggrid.h"

#include <QTreeView>

#include "app/settingsstore.h"
#include "app/tabrixconfig.h"
#include "app/ui/frmaskfordemo.h"
#include "dbaccess/directdb.h"

#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTextBlock>

#include <Qsci/qsciscintilla.h>

#include "app/msgbox.h"
#include "browser/ui/catalogtab.h"

namespace {
// Tab images by tab: Query, Result, Catalog, History.
constexpr int kQueryImage = 16;
constexpr int kResultImage = 15;
constexpr int kCatalogImage = 25;
constexpr int kHistoryImage = 33;
} // namespace

// Stores the setting only when the value changes, then applies the rest in full each time, so a
// call with the value already held still brings the widgets into line. The comparison has to come
// before resultsInQueryTab is overwritten.
void TfrmWork::SetResultsInQueryWindow(bool on)
{
    if (on != resultsInQueryTab)
        WriteSetting(QStringLiteral("ResultsInQueryWindow"), on ? QStringLiteral("1") : QStringLiteral("0"));
    resultsInQueryTab = on;
    pnlInline->setVisible(on);
    pgcMain->setTabVisible(pgcMain->indexOf(tbResult), !on);
    // These three pointers tell the other methods, such as ShowCaretPosition and FindResultTab,
    // where results go. They have to switch together, or text, messages and grids would be looked
    // up in different places.
    activeTextResult = on ? txtAnswerInline : txtAnswer;
    activeMessages = on ? txtMessagesInline : txtMessages;
    activeResultPages = on ? pgcAnswerInline : pgcAnswer;
    // Only the step from hidden to shown sets the sizes. A repeated call with on set leaves the
    // splitter where it stands.
    if (on && !m_splitterShown) {
        // Shown again after being hidden: the editor above, the results below.
        splInline->setSizes({height() / 2, height() / 2});
    }
    m_splitterShown = on;
    ApplyTabImages();
}

// With store false the layout changes for this window and the configuration keeps its old value.
void TfrmWork::SetIntegratedView(bool integrated, bool store)
{
    if (store)
        TabrixConfiguration::Instance()->SetIntegratedView(integrated);
    if (integrated) {
        pnlIntegratedHolder->show();
        pnlClassicHolder->hide();
        pgcMain->setTabText(pgcMain->indexOf(tbCatalog), QStringLiteral("&Catalog Details"));
    } else {
        pnlIntegratedHolder->hide();
        pnlClassicHolder->show();
        pgcMain->setTabText(pgcMain->indexOf(tbCatalog), QStringLiteral("&Catalog"));
    }
    integratedLayout = integrated;
    // The first argument is false so that the layout asked for here counts, since the stored one
    // may differ when store is false.
    PlaceCatalogTree(false, integrated);
}

// Moves the one catalog tree between the two holders. With fromConfiguration set, the integrated
// argument is ignored and the stored setting decides. Without a catalog tab or a tree there is
// nothing to move.
void TfrmWork::PlaceCatalogTree(bool fromConfiguration, bool integrated)
{
    if (fromConfiguration)
        integrated = TabrixConfiguration::Instance()->GetIntegratedView();
    if (!m_catalogTab || !m_catalogTab->trvCatalog)
        return;
    QWidget *holder = integrated ? pnlIntegratedHolder : pnlClassicHolder;
    if (CatalogTab()->trvCatalog->parentWidget() == holder)
        return;
    // Reparenting keeps the tree's drop handling: Qt's drop events follow the widget.
    CatalogTab()->trvCatalog->setParent(holder);
    holder->layout()->addWidget(CatalogTab()->trvCatalog);
    CatalogTab()->trvCatalog->setAcceptDrops(true);
    // Qt hides a widget when its parent changes, so the tree has to be shown again.
    CatalogTab()->trvCatalog->show();
}

// The editor pop-up's "Debug": the editor and the inline results share the query page.
void TfrmWork::Debug1Click()
{
    const int total = tbQuery->height();
    // The editor gets the odd pixel: a height of 601 gives 301 above and 300 below.
    const int half = total / 2;
    splInline->setSizes({total - half, half});
}

void TfrmWork::CatalogSplitterMoved()
{
    // value(1) yields 0 instead of failing if the splitter has no second size.
    if (TabrixConfiguration::Instance()->GetIntegratedView())
        splIntegrated->setSizes({pnlClassicHolder->width(), splIntegrated->sizes().value(1)});
}

// Gives the inline results 13/20 of the query page and the editor the rest: a height of 600
// becomes 390 and 210. resizeEvent calls this, so resizing the window also replaces a ratio set by
// dragging. The multiplication comes first because 13 / 20 alone would be 0 in integers.
void TfrmWork::ResizeInlinePanel()
{
    if (!resultsInQueryTab)
        return;
    const int total = tbQuery->height();
    const int inlineHeight = total * 13 / 20;
    splInline->setSizes({total - inlineHeight, inlineHeight});
}

void TfrmWork::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    if (m_shownOnce)
        ResizeInlinePanel();
    // A resize can arrive while there is no history tab, hence the check.
    if (m_historyTab)
        m_historyTab->SizeHistoryColumns();
}

void TfrmWork::tbResultShow()
{
    pnlQuery->show();
    pnlCatalog->hide();
    pnlHistory->hide();
}

void TfrmWork::tbCatalogShow()
{
    pnlQuery->hide();
    pnlCatalog->show();
    pnlHistory->hide();
    // The tab goes first when the window is destroyed.
    if (m_catalogTab && m_catalogTab->catalogPending && !connected) {
        // The detail view is switched before the connection is tried. If Connect fails, connected
        // stays false, and the next showing of the tab tries again as long as catalogPending is
        // set.
        CatalogTab()->ShowCatalogDetailView(2);
        connected = Connect(false);
    }
}

void TfrmWork::pgcMainChange()
{
    // The insight pop-up belongs to its part of the window.
    if (pgcMain->currentWidget() == tbHistory) {
        m_historyTab->UpdateHistoryRowCount();
        m_historyTab->SizeHistoryColumns();
    }
}

// Takes a position among the visible tabs, not a page index, and counts past the hidden pages.
// With pages in the order Query, Result, Catalog, History and Result hidden, position 1 is Catalog
// and gives 25. A negative position, one past the end, or a page that is none of the four gives
// -1.
int TfrmWork::TabImageIndex(int visibleTabIndex) const
{
    int visible = -1;
    for (int i = 0; i < pgcMain->count(); ++i) {
        if (!pgcMain->isTabVisible(i))
            continue;
        if (++visible != visibleTabIndex)
            continue;
        QWidget *tab = pgcMain->widget(i);
        if (tab == tbQuery)
            return kQueryImage;
        if (tab == tbResult)
            return kResultImage;
        if (tab == tbCatalog)
            return kCatalogImage;
        if (tab == tbHistory)
            return kHistoryImage;
    }
    return -1;
}

// Goes by page index, so a hidden tab gets its image too and has it ready when it is shown. A page
// that is not in the tab widget is skipped.
void TfrmWork::ApplyTabImages()
{
    const struct {
        QWidget *tab;
        int image;
        QStyle::StandardPixmap picture;
    } images[] = {
        {tbQuery, kQueryImage, QStyle::SP_FileDialogDetailedView},
        {tbResult, kResultImage, QStyle::SP_FileDialogListView},
        {tbCatalog, kCatalogImage, QStyle::SP_DirIcon},
        {tbHistory, kHistoryImage, QStyle::SP_BrowserReload},
    };
    for (const auto &i : images) {
        const int at = pgcMain->indexOf(i.tab);
        if (at < 0)
            continue;
        i.tab->setProperty("ImageIndex", i.image);
        pgcMain->setTabIcon(at, style()->standardIcon(i.picture));
    }
}

void TfrmWork::ShowCaretPosition()
{
    int line = 0;
    int pos = 0;
    QWidget *tab = pgcMain->currentWidget();
    // Inline results sit on the query page, so the focus flag has to be tested before the tab;
    // otherwise the editor's caret would be reported.
    if (tab == tbResult || focusInInlineResults) {
        const QTextCursor cursor = activeTextResult->textCursor();
        line = cursor.blockNumber();
        pos = cursor.positionInBlock();
    } else if (tab == tbQuery) {
        txtQuery->getCursorPosition(&line, &pos);
    } else {
        // The other tabs have no caret to report, and the panel keeps its last text.
        return;
    }
    SetStatusPanelText(0, QStringLiteral("Line ") + QString::number(line + 1) + QStringLiteral(", Pos ")
                              + QString::number(pos));
}

// Shows the mark only for a catalog that came from the cache while there is a connection object.
// The star means catalogChanged, red means catalogCacheOld, and the two can appear together.
void TfrmWork::UpdateCacheMark()
{
    QLabel *panel = m_statusPanels[3];
    if (!m_catalogTab || !m_catalogTab->catalogFromCache || !connection) {
        panel->clear();
        return;
    }
    const QString text = CatalogTab()->catalogChanged ? QStringLiteral("CACHED*") : QStringLiteral("CACHED");
    panel->setText(QStringLiteral("<b><span style=\"color:%1\">%2</span></b>")
                       .arg(CatalogTab()->catalogCacheOld ? QStringLiteral("red") : QStringLiteral("black"), text));
}

namespace {
bool insidePanel(const QLabel *panel, int x)
{
    // x has to be in the coordinates of the panel's parent, as geometry() is. Both edges are left
    // out: a panel at 100 with width 50 takes 101 to 149.
    const QRect r = panel->geometry();
    return x > r.left() && x < r.left() + r.width();
}
} // namespace

void TfrmWork::stbMainMouseMove(int x)
{
    if (CatalogTab()->catalogFromCache && insidePanel(m_statusPanels[3], x)) {
        QString text = QStringLiteral("Catalog was saved on ") + QLocale().toString(CatalogTab()->catalogSavedOn.date(), QLocale::ShortFormat);
        if (CatalogTab()->catalogCacheOld)
            text += QStringLiteral(". A refresh is highly recommended");
        SetStatusPanelText(4, text);
    } else {
        // Moving off the mark clears the hint, since no separate leave event is handled here.
        SetStatusPanelText(4, QString());
    }
}

void TfrmWork::stbMainMouseUp(int x)
{
    if (!CatalogTab()->catalogFromCache || !insidePanel(m_statusPanels[3], x))
        return;
    if (CatalogTab()->catalogCacheOld) {
        // Integer division drops the part day, so 47 hours count as 1 day.
        const qint64 days = CatalogTab()->catalogSavedOn.secsTo(QDateTime::currentDateTime()) / 86400;
        ShowInfo(QStringLiteral("Database catalog was loaded from cache, which was saved about ") + QString::number(days)
                 + QStringLiteral(" days ago. A catalog refresh is highly recommended."));
    } else {
        ShowInfo(QStringLiteral("Database catalog was loaded from cache, which was saved on ")
                 + QLocale().toString(CatalogTab()->catalogSavedOn, QLocale::ShortFormat) + QStringLiteral("."));
    }
}

bool TfrmWork::LayoutEventFilter(QObject *watched, QEvent *e)
{
    if (e->type() != QEvent::MouseMove && e->type() != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, e);
    auto *w = qobject_cast<QWidget *>(watched);
    // Accepts the status bar and its direct children, because the mouse events over a panel go to
    // that panel and not to the bar.
    if (!w || (w != stbMain && w->parentWidget() != stbMain))
        return QWidget::eventFilter(watched, e);
    auto *m = static_cast<QMouseEvent *>(e);
    // The position is relative to the widget that got the event. Mapping it to the bar makes it
    // comparable with the panels' geometry.
    const int x = w->mapTo(stbMain, m->position().toPoint()).x();
    if (e->type() == QEvent::MouseMove)
        stbMainMouseMove(x);
    else
        stbMainMouseUp(x);
    // False lets the widget go on to handle the event itself.
    return false;
}

namespace {
// One value shared by all query windows, created on first use with RunStartupPrompts as the
// default. SetStartupPrompts replaces it through the returned reference.
TfrmWork::StartupPrompts &startupPrompts()
{
    static TfrmWork::StartupPrompts prompts = [](QWidget *window) { RunStartupPrompts(window); };
    return prompts;
}
} // namespace

void TfrmWork::SetStartupPrompts(StartupPrompts prompts)
{
    startupPrompts() = std::move(prompts);
}

void TfrmWork::tmrAutoTipTimer()
{
    // The update check and the start-up prompts run once per program run,
    // from the first window whose timer ticks; they keep their own flags.
    // The catalog tip check of the editor assistance joins every tick.
    if (!autoTipPromptsDone) {
        // The flag is set before the call: if a prompt runs its own event loop, a timer tick
        // during it must not start the prompts a second time.
        autoTipPromptsDone = true;
        // An empty function set through SetStartupPrompts means that no prompts run.
        if (const StartupPrompts &prompts = startupPrompts())
            prompts(this);
    }
    if (insight)
        insight->AutoTipTick();
}
