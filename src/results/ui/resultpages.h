#pragma once
#include <QColor>
#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QStyleOptionTab;
class QStyleOptionTabWidgetFrame;
class QToolButton;
class TResultPages;

// The tab strip of a result page control. A script may give the control
// thousands of result tabs: the strip keeps each tab's width once measured
// and the tabs' end positions as running sums, worked out only from the
// first tab that changed, so that adding a tab before the last costs the same
// at the ten-thousandth tab as at the first; it paints only the tabs in view.
class TResultTabStrip : public QWidget
{
public:
    explicit TResultTabStrip(TResultPages *pages);

    int count() const;
    // Where tab `index` is drawn, in the strip's coordinates (after
    // scrolling); an empty rectangle for no such tab.
    QRect tabRect(int index) const;
    // The tab under `pos`, or -1 (also over the scroll buttons).
    int tabAt(const QPoint &pos) const;
    QColor tabTextColor(int index) const;
    void setTabTextColor(int index, const QColor &color);
    // Whether the tabs are wider than the strip, so that the scroll buttons show.
    bool Overflows() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    friend class TResultPages;

    // Called by the page control when its tabs change.
    void TabsChangedFrom(int index);
    void TabChanged(int index);
    // Scrolls so that tab `index` is in view.
    void MakeVisible(int index);

    // The option a tab is measured with: the strip's state, shape and icon size.
    void InitBasicOption(QStyleOptionTab *option) const;
    void InitTabOption(QStyleOptionTab *option, int index) const;
    // The first tab whose end lies past `along` (before scrolling), or count().
    int FirstEndingPast(int along) const;
    int TabWidth(int index) const;
    int TabHeight() const;
    // The end of tab `index` along the strip, before scrolling.
    int EndOf(int index) const;
    int StartOf(int index) const { return index > 0 ? EndOf(index - 1) : 0; }
    int TotalWidth() const;
    // The width the tabs may use: the strip less the scroll buttons when shown.
    int TabArea() const;
    void LayOutButtons();
    void Scroll(int direction);
    void SetOffset(int offset);
    void ForgetMeasures();

    TResultPages *m_pages;
    QToolButton *m_left = nullptr;
    QToolButton *m_right = nullptr;
    // The end of each tab (running sums of the widths), right up to
    // m_endsValid tabs.
    mutable std::vector<int> m_ends;
    mutable int m_endsValid = 0;
    mutable int m_height = -1;
    int m_offset = 0;
    int m_hover = -1;
};

// A result page control: result tabs and the Messages tab along the bottom
// (or top) of the pages. It offers the calls of a tab widget that the result
// display and the query window use. Only the current page is shown; every
// page is a child of the control's page area, so deleting a page removes its
// tab.
class TResultPages : public QWidget
{
    Q_OBJECT
public:
    enum TabPosition { North, South };

    explicit TResultPages(QWidget *parent = nullptr);

    int addTab(QWidget *page, const QString &text);
    int insertTab(int index, QWidget *page, const QString &text);
    // Takes the tab away; the page is hidden and stays a child of the control
    // until its caller deletes it.
    void removeTab(int index);
    // Takes away every tab whose page `which` chooses, in one pass, and says
    // the new current tab once. Gives the pages taken away, in tab order;
    // they stay hidden children of the control until their caller deletes them.
    QList<QWidget *> RemoveTabs(const std::function<bool(QWidget *)> &which);
    void clear();

    int count() const { return int(m_tabs.size()); }
    QWidget *widget(int index) const;
    // Searches from the last tab, where new tabs and the Messages tab are.
    int indexOf(const QWidget *page) const;
    int currentIndex() const { return m_current; }
    QWidget *currentWidget() const { return widget(m_current); }
    void setCurrentIndex(int index);
    void setCurrentWidget(QWidget *page);

    QString tabText(int index) const;
    void setTabText(int index, const QString &text);
    QString tabToolTip(int index) const;
    void setTabToolTip(int index, const QString &tip);
    QIcon tabIcon(int index) const;
    void setTabIcon(int index, const QIcon &icon);

    TabPosition tabPosition() const { return m_position; }
    void setTabPosition(TabPosition position);
    TResultTabStrip *tabBar() const { return m_strip; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class TResultTabStrip;
    struct Tab {
        QWidget *page = nullptr;
        QString text;
        QString toolTip;
        QIcon icon;
        QColor textColor;
        int width = -1; // measured once, -1 until then
    };

    void InitFrameOption(QStyleOptionTabWidgetFrame *option) const;
    // Places the strip, the page area and the current page.
    void LayOutChildren();
    void ShowCurrentPage(QWidget *previous);
    bool ValidIndex(int index) const { return index >= 0 && index < count(); }
    QSize WithTabBar(QSize page, QSize bar) const;
    // Takes tab `index` away; `page` (the tab's page) is touched only while
    // `pageAlive`: a page being deleted says so through its removal.
    void RemoveEntry(int index, bool pageAlive);

    std::vector<Tab> m_tabs;
    TResultTabStrip *m_strip = nullptr;
    QWidget *m_area = nullptr;
    int m_current = -1;
    TabPosition m_position = North;
    // Where the pane's frame is drawn.
    QRect m_panelRect;
};
