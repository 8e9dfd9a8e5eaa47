#include "results/ui/resultpages.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QSignalSpy>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// A result page control and a plain tab widget side by side, given the same
// calls: the result tabs must measure and move as the plain ones do.
struct PagesPair {
    PagesPair()
    {
        result.resize(600, 300);
        plain.resize(600, 300);
        result.setTabPosition(TResultPages::South);
        plain.setTabPosition(QTabWidget::South);
        result.addTab(new QLabel, QStringLiteral("Messages"));
        plain.addTab(new QLabel, QStringLiteral("Messages"));
        result.show();
        plain.show();
    }
    void Insert(int index, const QString &caption)
    {
        result.insertTab(index, new QLabel(caption), caption);
        plain.insertTab(index, new QLabel(caption), caption);
    }
    void Insert(const QString &caption) { Insert(result.count() - 1, caption); }
    void ExpectSameWidths(const char *when)
    {
        QApplication::processEvents();
        ASSERT_EQ(result.count(), plain.count()) << when;
        for (int i = 0; i < result.count(); ++i) {
            EXPECT_EQ(result.tabBar()->tabRect(i).width(), plain.tabBar()->tabRect(i).width())
                << when << ", tab " << i << " (" << result.tabText(i).toStdString() << ")";
        }
    }
    // The same tabs in the same order, the same current tab, and only the
    // current page shown.
    void ExpectSameState(const std::string &when)
    {
        ASSERT_EQ(result.count(), plain.count()) << when;
        EXPECT_EQ(result.currentIndex(), plain.currentIndex()) << when;
        for (int i = 0; i < result.count(); ++i) {
            EXPECT_EQ(result.tabText(i), plain.tabText(i)) << when << ", tab " << i;
            EXPECT_EQ(result.widget(i)->isVisibleTo(&result), i == result.currentIndex()) << when << ", page " << i;
            EXPECT_EQ(result.indexOf(result.widget(i)), i) << when;
        }
    }
    TResultPages result;
    QTabWidget plain;
};

QPoint centre(const QRect &r)
{
    return r.center();
}

} // namespace

TEST(ResultPages, TabsMeasureAsPlainTabsThroughCaptionFontAndShapeChanges)
{
    PagesPair pair;
    for (int i = 1; i <= 40; ++i)
        pair.Insert(QStringLiteral("Resultset # %1").arg(i));
    pair.ExpectSameWidths("after the inserts");

    // A caption renamed to a longer one, and one renamed to a caption another
    // tab has: each is measured by its new caption.
    pair.result.setTabText(3, QStringLiteral("A much longer caption for this result"));
    pair.plain.setTabText(3, QStringLiteral("A much longer caption for this result"));
    pair.result.setTabText(5, QStringLiteral("Resultset # 1"));
    pair.plain.setTabText(5, QStringLiteral("Resultset # 1"));
    pair.ExpectSameWidths("after renaming");

    QFont bigger = pair.plain.font();
    bigger.setPointSize(bigger.pointSize() + 6);
    pair.result.setFont(bigger);
    pair.plain.setFont(bigger);
    pair.ExpectSameWidths("after a new font");

    pair.result.setTabPosition(TResultPages::North);
    pair.plain.setTabPosition(QTabWidget::North);
    const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    pair.result.setTabIcon(2, icon);
    pair.plain.setTabIcon(2, icon);
    pair.ExpectSameWidths("after a new shape and an icon");
}

// Inserts before, at and after the current tab, a new current tab, removals
// of the current tab, of one before it and of the last, and a deleted page:
// the current tab moves as a tab widget's does, and only its page shows.
TEST(ResultPages, CurrentTabMovesAsATabWidgetsDoes)
{
    PagesPair pair;
    pair.ExpectSameState("the Messages tab alone");
    QSignalSpy resultSignals(&pair.result, &TResultPages::currentChanged);
    QSignalSpy plainSignals(&pair.plain, &QTabWidget::currentChanged);

    struct Step {
        const char *what;
        std::function<void(PagesPair &)> call;
    };
    const std::vector<Step> steps = {
        {"insert before the current tab", [](PagesPair &p) { p.Insert(QStringLiteral("one")); }},
        {"insert another before it", [](PagesPair &p) { p.Insert(QStringLiteral("two")); }},
        {"insert at the start", [](PagesPair &p) { p.Insert(0, QStringLiteral("zero")); }},
        {"insert past the end", [](PagesPair &p) { p.Insert(99, QStringLiteral("last")); }},
        {"choose the second", [](PagesPair &p) { p.result.setCurrentIndex(1); p.plain.setCurrentIndex(1); }},
        {"choose a tab that is not there", [](PagesPair &p) { p.result.setCurrentIndex(40); p.plain.setCurrentIndex(40); }},
        {"insert after the current tab", [](PagesPair &p) { p.Insert(2, QStringLiteral("after")); }},
        {"remove a tab before the current", [](PagesPair &p) { p.result.removeTab(0); p.plain.removeTab(0); }},
        {"remove the current tab", [](PagesPair &p) { p.result.removeTab(0); p.plain.removeTab(0); }},
        {"choose the last", [](PagesPair &p) {
             p.result.setCurrentIndex(p.result.count() - 1);
             p.plain.setCurrentIndex(p.plain.count() - 1);
         }},
        {"remove the current, last tab", [](PagesPair &p) {
             p.result.removeTab(p.result.count() - 1);
             p.plain.removeTab(p.plain.count() - 1);
         }},
        {"delete a page before the current", [](PagesPair &p) {
             delete p.result.widget(0);
             delete p.plain.widget(0);
         }},
    };
    for (const Step &step : steps) {
        resultSignals.clear();
        plainSignals.clear();
        step.call(pair);
        pair.ExpectSameState(step.what);
        std::vector<int> said, plainSaid;
        for (const QList<QVariant> &s : resultSignals)
            said.push_back(s.at(0).toInt());
        for (const QList<QVariant> &s : plainSignals)
            plainSaid.push_back(s.at(0).toInt());
        EXPECT_EQ(said, plainSaid) << step.what;
    }

    // Nothing taken leaves every tab as it was.
    EXPECT_TRUE(pair.result.RemoveTabs([](QWidget *) { return false; }).isEmpty());
    pair.ExpectSameState("nothing taken");

    // Many tabs taken in one pass: the current one goes, the first tab kept
    // after it becomes current, with one signal.
    for (int i = 0; i < 6; ++i) {
        auto *page = new QLabel;
        page->setObjectName(QStringLiteral("taken"));
        pair.result.insertTab(pair.result.count() - 1, page, QStringLiteral("r%1").arg(i));
    }
    pair.result.setCurrentIndex(2);
    const QString messages = pair.result.tabText(pair.result.count() - 1);
    resultSignals.clear();
    const int before = pair.result.count();
    int asked = 0;
    const QList<QWidget *> taken = pair.result.RemoveTabs([&asked](QWidget *page) {
        ++asked;
        return page->objectName() == QLatin1String("taken");
    });
    EXPECT_EQ(asked, before) << "each page is asked about once";
    ASSERT_EQ(taken.size(), 6);
    for (QWidget *page : taken) {
        EXPECT_FALSE(page->isVisibleTo(&pair.result));
        EXPECT_EQ(pair.result.indexOf(page), -1);
    }
    qDeleteAll(taken);
    ASSERT_EQ(resultSignals.size(), 1);
    for (int i = 0; i < pair.result.count(); ++i)
        EXPECT_FALSE(pair.result.tabText(i).startsWith(QLatin1Char('r'))) << i;
    EXPECT_EQ(pair.result.tabText(pair.result.currentIndex()), messages);
    EXPECT_TRUE(pair.result.currentWidget()->isVisibleTo(&pair.result));
    pair.result.clear();
    EXPECT_EQ(pair.result.count(), 0);
    EXPECT_EQ(pair.result.currentIndex(), -1);
    EXPECT_EQ(pair.result.currentWidget(), nullptr);
}

// Thousands of tabs: each lies right after the one before, the scroll buttons
// show, a tab made current is scrolled into view, a click chooses the tab
// under the mouse, the buttons and the wheel move along, and Ctrl+Tab goes on
// to the next tab from inside a page.
TEST(ResultPages, ManyTabsScrollAndAreChosenByMouseAndKeys)
{
    TResultPages pages;
    pages.resize(600, 300);
    pages.setTabPosition(TResultPages::South);
    pages.addTab(new QLabel, QStringLiteral("Messages"));
    pages.show();
    for (int i = 1; i <= 3000; ++i)
        pages.insertTab(pages.count() - 1, new QLabel, QStringLiteral("Resultset # %1").arg(i));
    QApplication::processEvents();
    ASSERT_EQ(pages.count(), 3001);
    EXPECT_EQ(pages.currentIndex(), 3000) << "the Messages tab stays current";
    TResultTabStrip *strip = pages.tabBar();
    EXPECT_TRUE(strip->Overflows());
    auto *right = strip->findChild<QToolButton *>(QStringLiteral("btnScrollTabsRight"));
    auto *left = strip->findChild<QToolButton *>(QStringLiteral("btnScrollTabsLeft"));
    ASSERT_TRUE(right && left);
    EXPECT_TRUE(right->isVisible() && left->isVisible());
    for (int i : {1, 9, 10, 99, 100, 999, 1000, 2999, 3000})
        EXPECT_EQ(strip->tabRect(i).left(), strip->tabRect(i - 1).right() + 1) << i;
    // The current (Messages) tab was kept in view while the tabs came.
    EXPECT_GE(strip->tabRect(3000).left(), 0);
    EXPECT_LE(strip->tabRect(3000).right(), left->geometry().left());

    pages.setCurrentIndex(1500);
    EXPECT_GE(strip->tabRect(1500).left(), 0);
    EXPECT_LE(strip->tabRect(1500).right(), left->geometry().left());
    EXPECT_TRUE(pages.widget(1500)->isVisibleTo(&pages));
    EXPECT_FALSE(pages.widget(3000)->isVisibleTo(&pages));

    const QRect neighbour = strip->tabRect(1501);
    ASSERT_GE(neighbour.left(), 0) << "the tab after the current one is in view";
    QTest::mouseClick(strip, Qt::LeftButton, {}, centre(neighbour));
    EXPECT_EQ(pages.currentIndex(), 1501);
    EXPECT_EQ(strip->tabAt(centre(strip->tabRect(1501))), 1501);

    const int before = strip->tabRect(1501).left();
    right->click();
    EXPECT_LT(strip->tabRect(1501).left(), before) << "the right button scrolls the tabs left";
    left->click();
    left->click();
    EXPECT_GT(strip->tabRect(1501).left(), before - 1);
    EXPECT_EQ(pages.currentIndex(), 1501) << "scrolling chooses no tab";

    QWheelEvent down(QPointF(centre(strip->tabRect(1501))), QPointF(strip->mapToGlobal(centre(strip->tabRect(1501)))),
                     QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(strip, &down);
    EXPECT_EQ(pages.currentIndex(), 1502);

    auto *inside = qobject_cast<QLabel *>(pages.currentWidget());
    inside->setFocusPolicy(Qt::StrongFocus);
    pages.activateWindow();
    inside->setFocus();
    QTest::keyClick(inside, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(pages.currentIndex(), 1503);
    QTest::keyClick(pages.currentWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(pages.currentIndex(), 1502);

    // A tool tip and a text colour stay with their tab when tabs come before it.
    pages.setTabToolTip(1502, QStringLiteral("Result set is editable"));
    pages.tabBar()->setTabTextColor(1502, Qt::red);
    pages.insertTab(0, new QLabel, QStringLiteral("first"));
    EXPECT_EQ(pages.tabToolTip(1503), QStringLiteral("Result set is editable"));
    EXPECT_EQ(pages.tabBar()->tabTextColor(1503), QColor(Qt::red));
    EXPECT_EQ(pages.currentIndex(), 1503);
}
