/*
 * Implements a tab control as two cooperating widgets: a strip that measures, draws and scrolls
 * the tabs, and a page control that holds the tab list and shows one page at a time. The strip
 * reads texts, icons and the current index from the page control and adds cached widths and
 * running ends. Clicks, wheel steps and arrow keys go to setCurrentIndex, which swaps the pages,
 * scrolls the tab into view and then emits currentChanged. After tabs are added, removed or
 * resized, TabsChangedFrom must run, then LayOutChildren. Pages are children of m_area, whose
 * child events drop the tab of a vanished page.
 */
#include "results/ui/resultpages.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>

// ---- the strip ------------------------------------------------------------------------------------

TResultTabStrip::TResultTabStrip(TResultPages *pages)
    : QWidget(pages)
    , m_pages(pages)
{
    setObjectName(QStringLiteral("tabsResultPages"));
    // A click on a tab takes the keyboard, so that the arrows then move
    // between the tabs.
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events come only while a button is down, and the hover highlight
    // would not follow the mouse.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_left = new QToolButton(this);
    m_left->setObjectName(QStringLiteral("btnScrollTabsLeft"));
    m_right = new QToolButton(this);
    m_right->setObjectName(QStringLiteral("btnScrollTabsRight"));
    for (QToolButton *button : {m_left, m_right}) {
        // Auto-repeat makes a held button emit clicked again and again, so the strip keeps
        // scrolling. NoFocus leaves the keyboard where it was.
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->hide();
    }
    m_left->setArrowType(Qt::LeftArrow);
    m_right->setArrowType(Qt::RightArrow);
    connect(m_left, &QToolButton::clicked, this, [this] { Scroll(-1); });
    connect(m_right, &QToolButton::clicked, this, [this] { Scroll(1); });
}

int TResultTabStrip::count() const
{
    return m_pages->count();
}

void TResultTabStrip::InitBasicOption(QStyleOptionTab *option) const
{
    option->initFrom(this);
    option->shape = m_pages->tabPosition() == TResultPages::South ? QTabBar::RoundedSouth : QTabBar::RoundedNorth;
    const int extent = style()->pixelMetric(QStyle::PM_TabBarIconSize, nullptr, this);
    option->iconSize = QSize(extent, extent);
}

void TResultTabStrip::InitTabOption(QStyleOptionTab *option, int index) const
{
    InitBasicOption(option);
    // initFrom took these two flags from the strip as a whole. They are cleared here and set again
    // below only for the tab they belong to, or every tab would be drawn focused or hovered.
    option->state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    option->row = 0;
    option->documentMode = false;
    option->tabIndex = index;
    if (index < 0 || index >= count())
        return;
    const TResultPages::Tab &tab = m_pages->m_tabs[size_t(index)];
    option->text = tab.text;
    option->icon = tab.icon;
    const int current = m_pages->currentIndex();
    if (index == current) {
        option->state |= QStyle::State_Selected;
        if (hasFocus())
            option->state |= QStyle::State_HasFocus;
    }
    if (isActiveWindow())
        option->state |= QStyle::State_Active;
    if (index == m_hover)
        option->state |= QStyle::State_MouseOver;
    if (tab.textColor.isValid())
        option->palette.setColor(foregroundRole(), tab.textColor);
    // Tells the style on which side the selected tab lies. With tab 2 current, tab 3 gets
    // PreviousIsSelected, tab 1 gets NextIsSelected and the rest NotAdjacent.
    if (index > 0 && index - 1 == current)
        option->selectedPosition = QStyleOptionTab::PreviousIsSelected;
    else if (index + 1 < count() && index + 1 == current)
        option->selectedPosition = QStyleOptionTab::NextIsSelected;
    else
        option->selectedPosition = QStyleOptionTab::NotAdjacent;
    const bool first = index == 0;
    const bool last = index == count() - 1;
    option->position = first && last ? QStyleOptionTab::OnlyOneTab
                       : first       ? QStyleOptionTab::Beginning
                       : last        ? QStyleOptionTab::End
                                     : QStyleOptionTab::Middle;
    option->rect = tabRect(index);
}

// Returns the cached width, or measures the tab and stores the result in its entry, where -1 means
// not measured. The index must be valid; it is not checked here.
int TResultTabStrip::TabWidth(int index) const
{
    TResultPages::Tab &tab = m_pages->m_tabs[size_t(index)];
    if (tab.width >= 0)
        return tab.width;
    // As a tab bar measures a tab without buttons; the measure does not depend
    // on the tab's neighbours, so it holds until the caption, icon, font or
    // style changes.
    QStyleOptionTab option;
    InitBasicOption(&option);
    option.text = tab.text;
    option.icon = tab.icon;
    option.tabIndex = index;
    option.position = QStyleOptionTab::Middle;
    const QSize icon = tab.icon.isNull() ? QSize(0, 0) : option.iconSize;
    const int hframe = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, this);
    const int vframe = style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &option, this);
    const QFontMetrics metrics = fontMetrics();
    const int padding = tab.icon.isNull() ? 0 : 4;
    const int textWidth = metrics.size(Qt::TextShowMnemonic, tab.text).width();
    // For example, a caption 40 wide with a 16 pixel icon, a horizontal frame of 24 and the
    // padding of 4 asks the style for 84; the style may still change that.
    const QSize contents(textWidth + icon.width() + hframe + padding, std::max(metrics.height(), icon.height()) + vframe);
    tab.width = style()->sizeFromContents(QStyle::CT_TabBarTab, &option, contents, this).width();
    return tab.width;
}

int TResultTabStrip::TabHeight() const
{
    if (m_height >= 0)
        return m_height;
    // Every tab as high as one with an icon, so that a tab given an icon
    // (the Messages tab's warning) does not make the strip jump.
    QStyleOptionTab option;
    InitBasicOption(&option);
    const int extent = option.iconSize.height();
    option.text = QStringLiteral("Xg");
    const int vframe = style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &option, this);
    const int hframe = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, this);
    const int textHeight = fontMetrics().height();
    const QSize plain(hframe, textHeight + vframe);
    const QSize withIcon(hframe, std::max(textHeight, extent) + vframe);
    m_height = std::max(style()->sizeFromContents(QStyle::CT_TabBarTab, &option, plain, this).height(),
                        style()->sizeFromContents(QStyle::CT_TabBarTab, &option, withIcon, this).height());
    return m_height;
}

// Returns where a tab ends along the strip, in unscrolled left-to-right coordinates. m_ends holds
// running sums of the widths, and only its first m_endsValid entries count; the loop extends them
// just as far as asked. Widths 50, 70 and 60 give the ends 50, 120 and 180. An index out of range
// gives 0, which makes the total width of an empty strip 0.
int TResultTabStrip::EndOf(int index) const
{
    if (index < 0 || index >= count())
        return 0;
    if (m_ends.size() != size_t(count())) {
        m_ends.resize(size_t(count()));
        m_endsValid = std::min(m_endsValid, count());
    }
    for (int i = m_endsValid; i <= index; ++i)
        m_ends[size_t(i)] = (i > 0 ? m_ends[size_t(i - 1)] : 0) + TabWidth(i);
    m_endsValid = std::max(m_endsValid, index + 1);
    return m_ends[size_t(index)];
}

int TResultTabStrip::TotalWidth() const
{
    return EndOf(count() - 1);
}

bool TResultTabStrip::Overflows() const
{
    return TotalWidth() > width();
}

// The width left for tabs: the whole strip while they fit, otherwise the strip less both scroll
// buttons. A strip 300 wide with 20 pixel buttons leaves 260.
int TResultTabStrip::TabArea() const
{
    if (!Overflows())
        return width();
    return std::max(0, width() - 2 * style()->pixelMetric(QStyle::PM_TabBarScrollButtonWidth, nullptr, this));
}

QRect TResultTabStrip::tabRect(int index) const
{
    if (index < 0 || index >= count())
        return QRect();
    // Computed left to right with the scroll offset taken off, then mirrored by visualRect for
    // right-to-left layouts. The result may lie partly or wholly outside the visible tab area.
    const int start = StartOf(index) - m_offset;
    const QRect logical(start, 0, EndOf(index) - StartOf(index), TabHeight());
    return QStyle::visualRect(layoutDirection(), rect(), logical);
}

int TResultTabStrip::tabAt(const QPoint &pos) const
{
    if (count() == 0 || pos.y() < 0 || pos.y() >= TabHeight())
        return -1;
    // Undoes the mirroring that tabRect applies, so that the search below can work in
    // left-to-right coordinates. Positions over the scroll buttons lie past TabArea and count as
    // no tab.
    const int x = layoutDirection() == Qt::RightToLeft ? width() - 1 - pos.x() : pos.x();
    if (x < 0 || x >= TabArea())
        return -1;
    const int index = FirstEndingPast(x + m_offset);
    return index < count() ? index : -1;
}

// Binary search for the first tab whose end is greater than the given position, or count() when
// there is none. With ends 50, 120 and 180, position 49 gives tab 0 and position 50 gives tab 1,
// since an end is the first pixel after its tab.
int TResultTabStrip::FirstEndingPast(int along) const
{
    // The tabs lie in order along the strip.
    int lo = 0, hi = count();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (EndOf(mid) <= along)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

QColor TResultTabStrip::tabTextColor(int index) const
{
    return index >= 0 && index < count() ? m_pages->m_tabs[size_t(index)].textColor : QColor();
}

void TResultTabStrip::setTabTextColor(int index, const QColor &color)
{
    if (index < 0 || index >= count())
        return;
    m_pages->m_tabs[size_t(index)].textColor = color;
    // A colour does not alter the tab's width, so a repaint is enough and the cached ends stay
    // valid.
    update(tabRect(index));
}

QSize TResultTabStrip::sizeHint() const
{
    return QSize(TotalWidth(), TabHeight());
}

QSize TResultTabStrip::minimumSizeHint() const
{
    // Room for both scroll buttons and 75 pixels of tabs, whatever the number of tabs: 115 with
    // buttons 20 wide. The rest is reached by scrolling.
    return QSize(2 * style()->pixelMetric(QStyle::PM_TabBarScrollButtonWidth, nullptr, this) + 75, TabHeight());
}

// To be called after m_tabs has changed, with the lowest index affected. Ends before that index
// stay valid: with three valid ends and a change at tab 1, only the end of tab 0 is kept.
void TResultTabStrip::TabsChangedFrom(int index)
{
    m_endsValid = std::clamp(index, 0, m_endsValid);
    m_ends.resize(size_t(count()));
    m_endsValid = std::min(m_endsValid, count());
    // The hovered index may now mean another tab or none, so it is dropped until the mouse moves
    // again.
    m_hover = -1;
    LayOutButtons();
    update();
}

// For a new caption or icon of one tab: its own width is measured again, and the ends from it
// onwards are rebuilt, while the other tabs keep their measured widths.
void TResultTabStrip::TabChanged(int index)
{
    if (index < 0 || index >= count())
        return;
    m_pages->m_tabs[size_t(index)].width = -1;
    TabsChangedFrom(index);
    m_pages->LayOutChildren();
}

// Drops the widths, ends and height, which depend on font, style and tab position. It does not lay
// anything out, so callers follow it with LayOutButtons or TabsChangedFrom.
void TResultTabStrip::ForgetMeasures()
{
    for (TResultPages::Tab &tab : m_pages->m_tabs)
        tab.width = -1;
    m_endsValid = 0;
    m_height = -1;
    updateGeometry();
}

void TResultTabStrip::SetOffset(int offset)
{
    // The largest offset puts the end of the last tab at the end of the tab area. With 500 of tabs
    // in an area of 260 it is 240; when all tabs fit it is 0.
    const int most = std::max(0, TotalWidth() - TabArea());
    offset = std::clamp(offset, 0, most);
    if (offset != m_offset) {
        m_offset = offset;
        update();
    }
    // Set even when the offset is unchanged, because the limit may have moved with the tabs or the
    // strip's width.
    m_left->setEnabled(m_offset > 0);
    m_right->setEnabled(m_offset < most);
}

// Scrolls no further than needed. With an area of 260 and offset 0, a tab from 300 to 400 gives
// offset 140.
void TResultTabStrip::MakeVisible(int index)
{
    if (index < 0 || index >= count())
        return;
    const int start = StartOf(index);
    const int end = EndOf(index);
    const int area = TabArea();
    int offset = m_offset;
    if (end - offset > area)
        offset = end - area;
    // Checked after the end, so the start wins for a tab wider than the area: one from 100 to 400
    // in an area of 260 first gives 140, then 100.
    if (start < offset)
        offset = start;
    SetOffset(offset);
}

void TResultTabStrip::Scroll(int direction)
{
    const int area = TabArea();
    // Pixel m_offset - 1 is the last one hidden at the left. With ends 50, 120 and 180 and offset
    // 100, it belongs to tab 1, so the view moves to that tab's start, 50.
    if (direction < 0) {
        // The last tab that starts before the view comes in at the left.
        if (m_offset > 0)
            SetOffset(StartOf(FirstEndingPast(m_offset - 1)));
    } else {
        // The first tab that ends past the view comes in at the right.
        const int index = FirstEndingPast(m_offset + area);
        // The found end lies past the view, so each step moves on by at least a pixel. With the
        // same ends, offset 0 and an area of 100, tab 1 is found and the offset becomes 20.
        if (index < count())
            SetOffset(EndOf(index) - area);
    }
}

void TResultTabStrip::LayOutButtons()
{
    const bool overflow = Overflows();
    const int extent = style()->pixelMetric(QStyle::PM_TabBarScrollButtonWidth, nullptr, this);
    if (overflow) {
        const QRect right(width() - extent, 0, extent, height());
        const QRect left(width() - 2 * extent, 0, extent, height());
        m_right->setGeometry(QStyle::visualRect(layoutDirection(), rect(), right));
        m_left->setGeometry(QStyle::visualRect(layoutDirection(), rect(), left));
    }
    // isVisibleTo asks about the button's own state relative to the strip. isVisible would be
    // false for both buttons whenever the strip itself is not on screen.
    if (m_left->isVisibleTo(this) != overflow) {
        m_left->setVisible(overflow);
        m_right->setVisible(overflow);
    }
    // Setting the same offset again clamps it to the new limit and refreshes the enabled state of
    // the buttons.
    SetOffset(m_offset);
}

void TResultTabStrip::paintEvent(QPaintEvent *event)
{
    const int n = count();
    if (n == 0)
        return;
    QStylePainter painter(this);
    const int area = TabArea();
    // Clipped to the tab area, so that a tab cut off at the end is not painted into the space of
    // the scroll buttons.
    painter.setClipRect(QStyle::visualRect(layoutDirection(), rect(), QRect(0, 0, area, height())) & event->rect());

    const int lo = FirstEndingPast(m_offset); // the first tab in view
    const int current = m_pages->currentIndex();
    bool currentInView = false;
    // Starts at the first tab in view and stops at the first one past it, so the cost depends on
    // the tabs visible and not on their total number.
    for (int i = lo; i < n && StartOf(i) < m_offset + area; ++i) {
        if (i == current) {
            currentInView = true;
            continue;
        }
        const QRect r = tabRect(i);
        if (!r.intersects(event->rect()))
            continue;
        QStyleOptionTab option;
        InitTabOption(&option, i);
        painter.drawControl(QStyle::CE_TabBarTab, option);
    }
    // The current tab last, over its neighbours.
    if (currentInView) {
        QStyleOptionTab option;
        InitTabOption(&option, current);
        painter.drawControl(QStyle::CE_TabBarTab, option);
    }
}

void TResultTabStrip::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const int index = tabAt(event->position().toPoint());
    if (index >= 0)
        m_pages->setCurrentIndex(index);
    event->accept();
}

void TResultTabStrip::mouseMoveEvent(QMouseEvent *event)
{
    const int index = tabAt(event->position().toPoint());
    if (index != m_hover) {
        // With no hovered tab, tabRect(-1) is a null rectangle and nothing is repainted.
        update(tabRect(m_hover));
        m_hover = index;
        update(tabRect(m_hover));
    }
    QWidget::mouseMoveEvent(event);
}

void TResultTabStrip::leaveEvent(QEvent *event)
{
    if (m_hover >= 0) {
        update(tabRect(m_hover));
        m_hover = -1;
    }
    QWidget::leaveEvent(event);
}

void TResultTabStrip::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    // The axis with the larger movement decides, so sideways wheels and touchpads work too. One
    // event moves by one tab whatever its size: a positive value goes to the previous tab, a
    // negative one to the next.
    const int along = std::abs(delta.y()) > std::abs(delta.x()) ? delta.y() : delta.x();
    if (along == 0 || count() == 0) {
        event->ignore();
        return;
    }
    const int next = std::clamp(m_pages->currentIndex() + (along > 0 ? -1 : 1), 0, count() - 1);
    m_pages->setCurrentIndex(next);
    // Accepted at the first and last tab as well, so that the wheel does not go on to scroll a
    // surrounding widget.
    event->accept();
}

void TResultTabStrip::keyPressEvent(QKeyEvent *event)
{
    // In a right-to-left layout the next tab lies to the left, so the arrows swap their steps. The
    // clamp below stops at the ends instead of wrapping round.
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    int step = 0;
    if (event->key() == Qt::Key_Left)
        step = mirrored ? 1 : -1;
    else if (event->key() == Qt::Key_Right)
        step = mirrored ? -1 : 1;
    if (step == 0 || count() == 0) {
        event->ignore();
        return;
    }
    m_pages->setCurrentIndex(std::clamp(m_pages->currentIndex() + step, 0, count() - 1));
}

void TResultTabStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The buttons come first: they settle the offset for the new width, and MakeVisible then
    // brings the current tab back into view if the narrower strip has cut it off.
    LayOutButtons();
    MakeVisible(m_pages->currentIndex());
}

void TResultTabStrip::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange
        || event->type() == QEvent::LayoutDirectionChange) {
        ForgetMeasures();
        LayOutButtons();
        update();
    }
    QWidget::changeEvent(event);
}

bool TResultTabStrip::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int index = tabAt(help->pos());
        if (index >= 0 && !m_pages->m_tabs[size_t(index)].toolTip.isEmpty()) {
            QToolTip::showText(help->globalPos(), m_pages->m_tabs[size_t(index)].toolTip, this, tabRect(index));
            return true;
        }
    }
    return QWidget::event(event);
}

// ---- the page control -----------------------------------------------------------------------------

TResultPages::TResultPages(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding, QSizePolicy::TabWidget));
    m_area = new QWidget(this);
    m_area->setObjectName(QStringLiteral("pnlResultPages"));
    // The filter watches m_area for resizes, which the shown page must follow, and for removed
    // children, whose tabs must go.
    m_area->installEventFilter(this);
    m_strip = new TResultTabStrip(this);
    setFocusProxy(m_strip);
    // Ctrl+Tab from a control on a page: seen before the window around it
    // (a multiple-document area cycles its own windows with those keys).
    if (qApp)
        qApp->installEventFilter(this);
}

QWidget *TResultPages::widget(int index) const
{
    return ValidIndex(index) ? m_tabs[size_t(index)].page : nullptr;
}

int TResultPages::indexOf(const QWidget *page) const
{
    // A null page is never a tab, and the answer -1 is ignored by setCurrentIndex.
    if (!page)
        return -1;
    for (int i = count() - 1; i >= 0; --i)
        if (m_tabs[size_t(i)].page == page)
            return i;
    return -1;
}

int TResultPages::addTab(QWidget *page, const QString &text)
{
    return insertTab(count(), page, text);
}

// Returns the index the page really got, or -1 for a null page. An index out of range appends.
int TResultPages::insertTab(int index, QWidget *page, const QString &text)
{
    if (!page)
        return -1;
    // A page has one tab at most, so adding it again moves it, and the new tab starts without the
    // old icon, tip and colour. The index counts after the removal: with pages A, B and C,
    // inserting A at 2 gives B, C, A.
    if (const int already = indexOf(page); already >= 0)
        RemoveEntry(already, true);
    if (index < 0 || index > count())
        index = count();
    // The page must be a child of m_area before stackUnder, which works between siblings, and for
    // its later deletion to be noticed.
    if (page->parentWidget() != m_area)
        page->setParent(m_area);
    page->hide();
    // A new page lies just under the shown one: work on it (a grid laying out
    // its scroll bars) then looks through no other page, and the shown page
    // stays on top.
    if (QWidget *shown = currentWidget())
        page->stackUnder(shown);
    Tab tab;
    tab.page = page;
    tab.text = text;
    m_tabs.insert(m_tabs.begin() + index, std::move(tab));
    m_strip->TabsChangedFrom(index);
    if (m_current < 0) {
        setCurrentIndex(index);
    } else if (index <= m_current) {
        // The same page stays shown and only its index shifts; currentChanged is not emitted for
        // this.
        ++m_current;
        m_strip->MakeVisible(m_current);
    }
    LayOutChildren();
    return index;
}

// Takes out one tab and, if it was the current one, shows a neighbour. With pageAlive false the
// page may be in the middle of its destruction, so its pointer must not be used for any call.
void TResultPages::RemoveEntry(int index, bool pageAlive)
{
    if (!ValidIndex(index))
        return;
    QWidget *page = m_tabs[size_t(index)].page;
    const bool wasCurrent = index == m_current;
    m_tabs.erase(m_tabs.begin() + index);
    m_strip->TabsChangedFrom(index);
    if (wasCurrent) {
        m_current = -1;
        // The right neighbour has moved to the same index. Removing tab 1 of four leaves 1
        // current; removing tab 3 clamps to 2. An emptied control keeps -1.
        if (count() > 0) {
            // The tab to the right takes its place, else the one to the left.
            m_current = std::clamp(index, 0, count() - 1);
            ShowCurrentPage(pageAlive ? page : nullptr);
        } else if (pageAlive) {
            page->hide();
        }
        m_strip->MakeVisible(m_current);
        // Emitted even if the number is the same as before, because another page now stands behind
        // it.
        emit currentChanged(m_current);
    } else {
        if (pageAlive)
            page->hide();
        if (index < m_current) {
            --m_current;
            emit currentChanged(m_current);
        }
    }
    LayOutChildren();
    update();
}

// The page is hidden but neither deleted nor given another parent; it stays a child of m_area.
void TResultPages::removeTab(int index)
{
    RemoveEntry(index, true);
}

// Removes all matching tabs in one pass, with one layout and at most one currentChanged, and
// returns their pages in tab order. The pages are hidden, not deleted.
QList<QWidget *> TResultPages::RemoveTabs(const std::function<bool(QWidget *)> &which)
{
    QWidget *previous = currentWidget();
    const int previousIndex = m_current;
    // The predicate is asked for every page before anything is changed, so it sees the tab list
    // still whole.
    std::vector<char> goes(m_tabs.size());
    for (size_t i = 0; i < m_tabs.size(); ++i)
        goes[i] = which(m_tabs[i].page) ? 1 : 0;
    if (std::find(goes.begin(), goes.end(), 1) == goes.end())
        return {};
    const bool previousGoes = previousIndex >= 0 && goes[size_t(previousIndex)];
    std::vector<Tab> kept;
    kept.reserve(m_tabs.size());
    QList<QWidget *> gone;
    int firstChanged = count();
    int next = -1;
    for (int i = 0; i < count(); ++i) {
        Tab &tab = m_tabs[size_t(i)];
        if (goes[size_t(i)]) {
            gone << tab.page;
            firstChanged = std::min(firstChanged, i);
            continue;
        }
        // The current tab if it stays, else the first kept tab after it, else
        // the last kept before it: as removing them one by one would leave.
        if (i == previousIndex || (previousGoes && i > previousIndex && next < 0))
            next = int(kept.size());
        kept.push_back(std::move(tab));
    }
    if (next < 0 && !kept.empty() && previousIndex >= 0)
        next = int(kept.size()) - 1;
    m_tabs = std::move(kept);
    m_strip->TabsChangedFrom(firstChanged);
    m_current = next;
    QWidget *now = currentWidget();
    if (now != previous)
        ShowCurrentPage(previous);
    for (QWidget *page : gone)
        if (page != now)
            page->hide();
    m_strip->MakeVisible(m_current);
    LayOutChildren();
    update();
    if (m_current != previousIndex || now != previous)
        emit currentChanged(m_current);
    return gone;
}

void TResultPages::clear()
{
    RemoveTabs([](QWidget *) { return true; });
}

void TResultPages::setCurrentIndex(int index)
{
    if (!ValidIndex(index) || index == m_current)
        return;
    QWidget *previous = currentWidget();
    // Set before ShowCurrentPage, which finds the page to show through the current index. The
    // signal comes last, when page, strip and index agree.
    m_current = index;
    ShowCurrentPage(previous);
    m_strip->MakeVisible(index);
    m_strip->update();
    update(m_panelRect);
    emit currentChanged(index);
}

void TResultPages::setCurrentWidget(QWidget *page)
{
    setCurrentIndex(indexOf(page));
}

void TResultPages::ShowCurrentPage(QWidget *previous)
{
    QWidget *next = currentWidget();
    if (next == previous)
        return;
    // Read before the old page is hidden, because Qt moves the focus elsewhere when the widget
    // holding it disappears.
    QPointer<QWidget> focus = window()->focusWidget();
    const bool focusWasOnOldPage = focus && previous && previous->isAncestorOf(focus);
    if (previous) {
        if (focusWasOnOldPage)
            previous->clearFocus();
        previous->hide();
    }
    if (next) {
        // Sized before it is shown, because hidden pages are not kept at the size of m_area.
        next->setGeometry(m_area->rect());
        next->raise();
        next->show();
        // The focus moves on with the page it was on.
        if (focusWasOnOldPage) {
            // The control that last had the focus within the new page gets it back. Otherwise the
            // tab chain is followed from the old focus widget to the first enabled control on the
            // new page that accepts Tab.
            if (QWidget *inner = next->focusWidget()) {
                inner->setFocus();
            } else {
                QWidget *w = focus;
                while ((w = w->nextInFocusChain()) != focus) {
                    if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy() && w->isVisibleTo(next)
                        && w->isEnabled() && next->isAncestorOf(w)) {
                        w->setFocus();
                        break;
                    }
                }
                // Back at the starting point means that the page has no such control, so the page
                // itself is given the focus.
                if (w == focus)
                    next->setFocus();
            }
        }
    }
}

QString TResultPages::tabText(int index) const
{
    return ValidIndex(index) ? m_tabs[size_t(index)].text : QString();
}

void TResultPages::setTabText(int index, const QString &text)
{
    // An unchanged text returns early and spares the new measuring and layout.
    if (!ValidIndex(index) || m_tabs[size_t(index)].text == text)
        return;
    m_tabs[size_t(index)].text = text;
    m_strip->TabChanged(index);
}

QString TResultPages::tabToolTip(int index) const
{
    return ValidIndex(index) ? m_tabs[size_t(index)].toolTip : QString();
}

void TResultPages::setTabToolTip(int index, const QString &tip)
{
    if (ValidIndex(index))
        m_tabs[size_t(index)].toolTip = tip;
}

QIcon TResultPages::tabIcon(int index) const
{
    return ValidIndex(index) ? m_tabs[size_t(index)].icon : QIcon();
}

void TResultPages::setTabIcon(int index, const QIcon &icon)
{
    if (!ValidIndex(index))
        return;
    m_tabs[size_t(index)].icon = icon;
    // Always measured again, since QIcon offers no comparison to tell whether the icon is the
    // same.
    m_strip->TabChanged(index);
}

void TResultPages::setTabPosition(TabPosition position)
{
    if (position == m_position)
        return;
    m_position = position;
    // The tab shape given to the style depends on the position, so sizes measured for the other
    // side may not hold.
    m_strip->ForgetMeasures();
    m_strip->TabsChangedFrom(0);
    LayOutChildren();
    update();
}

void TResultPages::InitFrameOption(QStyleOptionTabWidgetFrame *option) const
{
    option->initFrom(this);
    option->lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    option->shape = m_position == South ? QTabBar::RoundedSouth : QTabBar::RoundedNorth;
    option->tabBarSize = m_strip->isVisibleTo(this) ? m_strip->sizeHint() : QSize(0, 0);
    option->tabBarRect = m_strip->geometry();
    QRect selected = m_strip->tabRect(m_current);
    // tabRect answers in the strip's coordinates, while the style expects those of the page
    // control.
    if (!selected.isNull())
        selected.translate(m_strip->pos());
    option->selectedTabRect = selected;
}

// Asks the style where the strip, the frame and the page contents go. Only the current page is
// resized; the others get their size when they are shown.
void TResultPages::LayOutChildren()
{
    QStyleOptionTabWidgetFrame option;
    InitFrameOption(&option);
    const QRect bar = style()->subElementRect(QStyle::SE_TabWidgetTabBar, &option, this);
    m_panelRect = style()->subElementRect(QStyle::SE_TabWidgetTabPane, &option, this);
    const QRect contents = style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this);
    m_strip->setGeometry(bar);
    m_area->setGeometry(contents);
    if (QWidget *page = currentWidget())
        page->setGeometry(m_area->rect());
}

QSize TResultPages::WithTabBar(QSize page, QSize bar) const
{
    QStyleOptionTabWidgetFrame option;
    InitFrameOption(&option);
    option.state = QStyle::State_None;
    // Strip and page lie one above the other, so the heights add up and the wider one sets the
    // width: a 200 by 100 page and a 115 by 25 strip give 200 by 125, before the style adds its
    // frame.
    const QSize size(std::max(page.width(), bar.width()), page.height() + bar.height());
    return style()->sizeFromContents(QStyle::CT_TabWidget, &option, size, this);
}

// Measured on the strip and the page shown, not on every page.
QSize TResultPages::sizeHint() const
{
    const QWidget *page = currentWidget();
    // A widget without a layout may report -1 by -1 as its hint; expandedTo turns that into 0 by
    // 0.
    const QSize shown = page ? page->sizeHint().expandedTo(QSize(0, 0)) : QSize(0, 0);
    return WithTabBar(shown.expandedTo(QSize(200, 100)), m_strip->minimumSizeHint());
}

QSize TResultPages::minimumSizeHint() const
{
    const QWidget *page = currentWidget();
    const QSize shown = page ? page->minimumSizeHint().expandedTo(QSize(0, 0)) : QSize(0, 0);
    return WithTabBar(shown, m_strip->minimumSizeHint());
}

void TResultPages::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionTabWidgetFrame option;
    InitFrameOption(&option);
    option.rect = m_panelRect;
    painter.drawPrimitive(QStyle::PE_FrameTabWidget, option);
}

void TResultPages::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LayOutChildren();
}

void TResultPages::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    LayOutChildren();
}

void TResultPages::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_strip->ForgetMeasures();
        m_strip->TabsChangedFrom(0);
        LayOutChildren();
    }
    QWidget::changeEvent(event);
}

// Ctrl+Tab and Ctrl+Shift+Tab go through the tabs as in any tab widget.
void TResultPages::keyPressEvent(QKeyEvent *event)
{
    // Shift with Tab usually arrives as Key_Backtab, but Tab with the Shift modifier counts as
    // backwards too.
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) && count() > 1
        && (event->modifiers() & Qt::ControlModifier)) {
        const int step = (event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier)) ? -1 : 1;
        // Adding count() keeps the sum from going negative, so the step wraps round: with three
        // tabs, back from tab 0 is (0 - 1 + 3) % 3 = 2.
        setCurrentIndex((currentIndex() + step + count()) % count());
        if (!QApplication::focusWidget())
            m_strip->setFocus();
        return;
    }
    event->ignore();
}

// Installed on the application too, so it sees the events of all its widgets, and those of m_area
// twice. The tests must therefore stay cheap and the handling must bear repetition: on the second
// ChildRemoved the tab is already gone.
bool TResultPages::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched != this && count() > 1) {
        const auto *key = static_cast<QKeyEvent *>(event);
        auto *widget = qobject_cast<QWidget *>(watched);
        // Only keys meant for the strip, the current page or a control on it are taken. Keys sent
        // to this widget itself are left out above, as they reach keyPressEvent anyway.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && (key->modifiers() & Qt::ControlModifier)
            && !(key->modifiers() & Qt::AltModifier) && widget && isVisible()
            && (widget == m_strip || (currentWidget() && currentWidget()->isAncestorOf(widget)))) {
            // A new key event starts out accepted and stays so unless keyPressEvent ignores it.
            // Returning true then keeps the original from reaching the control.
            QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers());
            keyPressEvent(&copy);
            return copy.isAccepted();
        }
    }
    if (watched == m_area) {
        if (event->type() == QEvent::Resize) {
            if (QWidget *page = currentWidget())
                page->setGeometry(m_area->rect());
        } else if (event->type() == QEvent::ChildRemoved) {
            // A page deleted or given another parent takes its tab with it.
            const QObject *child = static_cast<QChildEvent *>(event)->child();
            // The child is only compared by address, as it may be partly destroyed by now; for the
            // same reason RemoveEntry is told not to touch the page.
            for (int i = count() - 1; i >= 0; --i)
                if (m_tabs[size_t(i)].page == child) {
                    RemoveEntry(i, false);
                    break;
                }
        }
    }
    return QWidget::eventFilter(watched, event);
}
