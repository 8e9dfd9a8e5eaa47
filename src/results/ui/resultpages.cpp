#include "results/ui/resultpages.h"

#include <QEvent>
#include <QIcon>
#include <QPaintEvent>
#include <QStyleOptionTab>
#include <QStylePainter>

TResultTabBar::TResultTabBar(QWidget *parent)
    : QTabBar(parent)
{
}

void TResultTabBar::ForgetOnNewSettings() const
{
    if (m_shape == int(shape()) && m_iconSize == iconSize() && m_elideMode == int(elideMode())
        && m_documentMode == documentMode() && m_expanding == expanding())
        return;
    m_sizes.clear();
    m_byIndex.assign(m_byIndex.size(), Measured());
    m_shape = int(shape());
    m_iconSize = iconSize();
    m_elideMode = int(elideMode());
    m_documentMode = documentMode();
    m_expanding = expanding();
}

bool TResultTabBar::Cacheable(int index) const
{
    ForgetOnNewSettings();
    // Buttons on a tab add their own size, which may change at any time.
    return index >= 0 && index < count() && !tabButton(index, QTabBar::LeftSide)
           && !tabButton(index, QTabBar::RightSide);
}

TResultTabBar::Key TResultTabBar::KeyOf(int index, bool minimum) const
{
    return Key{tabText(index), qint64(tabIcon(index).cacheKey()), minimum};
}

TResultTabBar::Measured *TResultTabBar::MeasuredAt(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    if (m_byIndex.size() < size_t(count()))
        m_byIndex.resize(size_t(count()));
    Measured &m = m_byIndex[size_t(index)];
    const QString text = tabText(index);
    const qint64 icon = qint64(tabIcon(index).cacheKey());
    // The same caption shares its text: a pointer compare first.
    if ((text.constData() != m.text.constData() && text != m.text) || icon != m.icon)
        m = Measured{text, icon, QSize(), QSize()};
    return &m;
}

void TResultTabBar::ExpectInsertAt(int index)
{
    if (m_insertExpected || index < 0 || index > count() || m_byIndex.size() != size_t(count()))
        return;
    m_byIndex.insert(m_byIndex.begin() + index, Measured());
    m_insertExpected = true;
}

void TResultTabBar::tabInserted(int index)
{
    if (m_insertExpected)
        m_insertExpected = false; // moved along already
    else if (index >= 0 && size_t(index) <= m_byIndex.size())
        m_byIndex.insert(m_byIndex.begin() + index, Measured());
    QTabBar::tabInserted(index);
}

void TResultTabBar::tabRemoved(int index)
{
    if (index >= 0 && size_t(index) < m_byIndex.size())
        m_byIndex.erase(m_byIndex.begin() + index);
    QTabBar::tabRemoved(index);
}

QSize TResultTabBar::tabSizeHint(int index) const
{
    // While the base class measures the shortened caption it asks for the
    // size of that caption: measured, never kept.
    if (m_measuringMinimum || !Cacheable(index))
        return QTabBar::tabSizeHint(index);
    if (m_insertExpected && size_t(index) < m_byIndex.size() && m_byIndex[size_t(index)].size.isValid())
        return m_byIndex[size_t(index)].size;
    Measured *m = MeasuredAt(index);
    if (m->size.isValid())
        return m->size;
    const Key key = KeyOf(index, false);
    if (const auto found = m_sizes.constFind(key); found != m_sizes.cend())
        return m->size = *found;
    const QSize size = QTabBar::tabSizeHint(index);
    m_sizes.insert(key, size);
    return m->size = size;
}

QSize TResultTabBar::minimumTabSizeHint(int index) const
{
    if (m_measuringMinimum || !Cacheable(index))
        return QTabBar::minimumTabSizeHint(index);
    if (m_insertExpected && size_t(index) < m_byIndex.size() && m_byIndex[size_t(index)].minimum.isValid())
        return m_byIndex[size_t(index)].minimum;
    Measured *m = MeasuredAt(index);
    if (m->minimum.isValid())
        return m->minimum;
    const Key key = KeyOf(index, true);
    if (const auto found = m_sizes.constFind(key); found != m_sizes.cend())
        return m->minimum = *found;
    m_measuringMinimum = true;
    const QSize size = QTabBar::minimumTabSizeHint(index);
    m_measuringMinimum = false;
    m_sizes.insert(key, size);
    return m->minimum = size;
}

void TResultTabBar::changeEvent(QEvent *event)
{
    // A new font or style measures every caption anew.
    m_sizes.clear();
    m_byIndex.assign(m_byIndex.size(), Measured());
    QTabBar::changeEvent(event);
}

void TResultTabBar::paintEvent(QPaintEvent *event)
{
    const int n = count();
    const bool vertical = shape() == QTabBar::RoundedWest || shape() == QTabBar::RoundedEast
                          || shape() == QTabBar::TriangularWest || shape() == QTabBar::TriangularEast;
    const QRect view = event->rect();
    auto start = [vertical](const QRect &r) { return vertical ? r.top() : r.left(); };
    auto end = [vertical](const QRect &r) { return vertical ? r.bottom() : r.right(); };
    const int viewStart = vertical ? view.top() : view.left();
    const int viewEnd = vertical ? view.bottom() : view.right();
    const bool mirrored = !vertical && layoutDirection() == Qt::RightToLeft;

    QStyleOptionTabBarBase base;
    base.initFrom(this);
    base.shape = shape();
    base.documentMode = documentMode();
    if (n > 0)
        base.tabBarRect = tabRect(0) | tabRect(n - 1);
    base.selectedTabRect = tabRect(currentIndex());
    QStylePainter p(this);
    if (drawBase()) {
        QRect frame = rect();
        switch (shape()) {
        case QTabBar::RoundedNorth:
        case QTabBar::TriangularNorth:
            frame.setTop(frame.bottom() - style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this) + 1);
            break;
        case QTabBar::RoundedSouth:
        case QTabBar::TriangularSouth:
            frame.setBottom(frame.top() + style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this) - 1);
            break;
        case QTabBar::RoundedWest:
        case QTabBar::TriangularWest:
            frame.setLeft(frame.right() - style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this) + 1);
            break;
        case QTabBar::RoundedEast:
        case QTabBar::TriangularEast:
            frame.setRight(frame.left() + style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this) - 1);
            break;
        }
        base.rect = frame;
        p.drawPrimitive(QStyle::PE_FrameTabBarBase, base);
    }

    // The first tab that reaches into view: the tabs lie in order along the bar.
    int first = 0;
    if (!mirrored) {
        int lo = 0, hi = n;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            const QRect r = tabRect(mid);
            if (!r.isNull() && end(r) < viewStart)
                lo = mid + 1;
            else
                hi = mid;
        }
        first = lo;
    }
    const int selected = currentIndex();
    for (int i = first; i < n; ++i) {
        const QRect r = tabRect(i);
        if (r.isNull() || !isTabVisible(i))
            continue;
        if (!mirrored && start(r) > viewEnd)
            break;
        if (i == selected || !r.intersects(view))
            continue;
        QStyleOptionTab option;
        initStyleOption(&option, i);
        p.drawControl(QStyle::CE_TabBarTab, option);
    }
    // The current tab last, over its neighbours.
    if (selected >= 0 && selected < n && isTabVisible(selected) && tabRect(selected).intersects(view)) {
        QStyleOptionTab option;
        initStyleOption(&option, selected);
        p.drawControl(QStyle::CE_TabBarTab, option);
    }
}

TResultPages::TResultPages(QWidget *parent)
    : QTabWidget(parent)
{
    setTabBar(new TResultTabBar(this));
}

QSize TResultPages::WithTabBar(QSize page, QSize bar) const
{
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    option.state = QStyle::State_None;
    const bool vertical = tabPosition() == QTabWidget::West || tabPosition() == QTabWidget::East;
    QSize size = vertical ? QSize(page.width() + bar.width(), std::max(page.height(), bar.height()))
                          : QSize(std::max(page.width(), bar.width()), page.height() + bar.height());
    return style()->sizeFromContents(QStyle::CT_TabWidget, &option, size, this);
}

QSize TResultPages::sizeHint() const
{
    const QWidget *page = currentWidget();
    const QSize shown = page ? page->sizeHint().expandedTo(QSize(0, 0)) : QSize(0, 0);
    return WithTabBar(shown.expandedTo(QSize(200, 100)), tabBar()->isVisibleTo(this) ? tabBar()->minimumSizeHint() : QSize());
}

QSize TResultPages::minimumSizeHint() const
{
    const QWidget *page = currentWidget();
    const QSize shown = page ? page->minimumSizeHint().expandedTo(QSize(0, 0)) : QSize(0, 0);
    return WithTabBar(shown, tabBar()->isVisibleTo(this) ? tabBar()->minimumSizeHint() : QSize());
}
