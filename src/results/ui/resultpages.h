#pragma once
#include <QHash>
#include <QSize>
#include <QTabBar>
#include <QTabWidget>

#include <vector>

// The tab bar of a result page control. A script may give it thousands of
// result tabs, and the bar measures every tab again whenever one is added;
// the measure of a tab depends only on its caption and icon (for a given
// font and style), so it is kept per caption and icon and worked out once.
class TResultTabBar : public QTabBar
{
public:
    explicit TResultTabBar(QWidget *parent = nullptr);

    // A tab is about to be inserted at `index` by the caller that adds
    // result tabs: the sizes kept by position move along at once, and the
    // layout of that insert takes the other tabs' sizes without reading their
    // captions again (the slow part of laying out thousands of tabs).
    void ExpectInsertAt(int index);

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
    void changeEvent(QEvent *event) override;
    // Paints the tabs in view only: a long script's thousands of tabs cost
    // nothing while they are scrolled away.
    void paintEvent(QPaintEvent *event) override;
    void tabInserted(int index) override;
    void tabRemoved(int index) override;

private:
    struct Key {
        QString text;
        qint64 icon = 0;
        bool minimum = false;
        friend bool operator==(const Key &a, const Key &b)
        {
            return a.minimum == b.minimum && a.icon == b.icon && a.text == b.text;
        }
        friend size_t qHash(const Key &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.text, key.icon, key.minimum);
        }
    };
    // Forgets the sizes when a setting that shapes every tab has changed.
    void ForgetOnNewSettings() const;
    bool Cacheable(int index) const;
    Key KeyOf(int index, bool minimum) const;

    // The sizes of the tabs by position, each with the caption and icon it
    // was measured for: every insert lays out all tabs, and a look-up by
    // position costs far less than one by caption.
    struct Measured {
        QString text;
        qint64 icon = 0;
        QSize size;
        QSize minimum;
    };
    // The entry of tab `index`, emptied when its caption or icon changed.
    Measured *MeasuredAt(int index) const;

    mutable QHash<Key, QSize> m_sizes;
    mutable std::vector<Measured> m_byIndex;
    // Between ExpectInsertAt and the insert: the kept sizes hold as they are.
    bool m_insertExpected = false;
    mutable bool m_measuringMinimum = false;
    mutable int m_shape = -1;
    mutable QSize m_iconSize;
    mutable int m_elideMode = -1;
    mutable bool m_documentMode = false;
    mutable bool m_expanding = false;
};

// A result page control: a tab widget whose tabs are measured by a
// TResultTabBar.
class TResultPages : public QTabWidget
{
public:
    explicit TResultPages(QWidget *parent = nullptr);
    // Measured on the tab bar and the page shown, not on every page: a tab
    // added by a long script costs the same at the ten-thousandth as at the
    // first.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QSize WithTabBar(QSize page, QSize bar) const;
};
