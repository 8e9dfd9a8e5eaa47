// Save Named Query from the query window and the name dialog.
#include "querywindow_support.h"

#include "query/namedquery.h"
#include "query/ui/frmnamedquery.h"
#include "uiwait.h"

#include <QTest>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace querytest;

namespace {
class NamedQueryWindowTest : public QueryWindowTest
{
protected:
    void SetUp() override
    {
        QDir(TNamedQueryManager::GetFolder()).removeRecursively();
        QueryWindowTest::SetUp();
    }
    void TearDown() override
    {
        QueryWindowTest::TearDown();
        QDir(TNamedQueryManager::GetFolder()).removeRecursively();
    }
    // Answers the name dialog: records the proposal, types `name` (or
    // cancels when it is null) and records whether the warning showed.
    void Answer(const char *name)
    {
        uitest::WhenVisible(QStringLiteral("frmNamedQuery"), [this, name](QWidget *w) {
            auto *d = static_cast<TfrmNamedQuery *>(w);
            proposed = d->cmbQueryName->currentText();
            if (!name) {
                d->btnCancel->click();
                return;
            }
            d->cmbQueryName->lineEdit()->clear();
            QTest::keyClicks(d->cmbQueryName->lineEdit(), QString::fromUtf8(name));
            warned = d->lblWarning->isVisible();
            d->btnOk->click();
        });
    }
    QString proposed;
    bool warned = false;
};
} // namespace

TEST_F(NamedQueryWindowTest, SaveAsNamedQuery)
{
    // The directive proposes the name; two statements save the first after the error.
    window->txtQuery->setText(QStringLiteral("-- qz_NamedQuery sales\nselect 1 as a\nGO\nselect 2"));
    Answer("sales");
    window->SaveAsNamedQuery();
    EXPECT_EQ(proposed, QStringLiteral("sales"));
    EXPECT_FALSE(warned);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Requests().last().text,
              QStringLiteral("Named queries can be based on just one SQL statement. Only the first query will be saved"));
    TNamedQueryDataHolder saved = TNamedQueryManager::Load(QStringLiteral("sales.nsql"));
    ASSERT_FALSE(saved.error);
    EXPECT_TRUE(saved.sql.endsWith(QStringLiteral("select 1 as a")));
    EXPECT_FALSE(saved.sql.contains(QStringLiteral("select 2")));

    // The warning ignores letter case; typed forbidden characters are dropped.
    window->txtQuery->setText(QStringLiteral("select 3"));
    Answer("SA/LES");
    window->SaveAsNamedQuery();
    EXPECT_TRUE(proposed.isEmpty());
    EXPECT_TRUE(warned);
    EXPECT_EQ(TNamedQueryManager::Load(QStringLiteral("SALES.nsql")).sql, QStringLiteral("select 3"));

    // An empty text is refused; Cancel does nothing.
    window->txtQuery->setText(QStringLiteral(" \r\n\t"));
    Answer("empty");
    window->SaveAsNamedQuery();
    EXPECT_EQ(boxes.Requests().last().text, QStringLiteral("Cannot save an empty script for named query."));
    EXPECT_TRUE(TNamedQueryManager::Load(QStringLiteral("empty.nsql")).error);
    window->txtQuery->setText(QStringLiteral("select 4"));
    Answer(nullptr);
    window->SaveAsNamedQuery();
    EXPECT_TRUE(TNamedQueryManager::Load(QStringLiteral("select.nsql")).error);

    EXPECT_EQ(TfrmNamedQuery::WithoutForbidden(QStringLiteral("a\\b/c>d<e*f?g:h|i\"j")), QStringLiteral("abcdefghij"));
}
