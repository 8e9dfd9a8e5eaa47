/*
 * Checks which addresses the program opens for support mail, the help index, web pages and the
 * tutorial offer. The fixture replaces the URL opener with one that appends the encoded address to
 * a list and reports success, so no mail program or browser starts. Tests call an opening function
 * and then read the list, decoding the mail body where its text matters. The list keeps growing
 * through a test, so later steps expect a higher count or look at the last entry.
 */
#include "app/datafolder.h"
#include "app/ui/frmaskfordemo.h"
#include "app/ui/iquerywindow.h"
#include "app/settingsstore.h"
#include "app/shellutil.h"
#include "app/supportlinks.h"
#include "query/ui/frmwork.h"
#include "boxes.h"
#include "odbcfixture.h"
#include "settingsfixture.h"
#include "testenv.h"

#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {
// The body of a mail link, decoded.
QString mailBody(const QString &link)
{
    const QUrl url(link);
    return QUrlQuery(url).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
}

class SupportLinks : public SettingsFileTest
{
protected:
    void SetUp() override
    {
        SettingsFileTest::SetUp();
        // The opener captures this fixture, so TearDown must remove it before the fixture is
        // destroyed.
        SetUrlOpener([this](const QUrl &u) { opened << u.toString(QUrl::FullyEncoded); return true; });
    }
    void TearDown() override
    {
        SetUrlOpener({});
        SettingsFileTest::TearDown();
    }
    QStringList opened;
};
} // namespace

TEST_F(SupportLinks, MailWithoutAWindowAndWithHostileValues)
{
    OpenSupportMail(nullptr);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.first().startsWith(QStringLiteral("mailto:") + QString::fromLatin1(kTabrixSupportMail)));
    const QString body = mailBody(opened.first());
    // Without a window, the seven connection facts in the body fall back to the same text.
    EXPECT_EQ(body.count(QStringLiteral("Not connected to any database")), 7);
    EXPECT_TRUE(body.contains(QStringLiteral("Tabrix Version:   ") + ProgramVersionText()));
    EXPECT_TRUE(body.contains(QStringLiteral("OS Version:       ")));

    // Left unescaped, the & would start a separate cc item and the # would cut off the rest as a
    // fragment. Both must come back as plain text in the decoded body.
    QStringList facts(7, QStringLiteral("x&cc=y"));
    facts[1] = QStringLiteral("a#b?c");
    const QString link = BuildSupportMailLink(QStringLiteral("1.0.0.1"), facts, QStringLiteral("os"));
    const QUrlQuery query{QUrl(link)};
    EXPECT_FALSE(query.hasQueryItem(QStringLiteral("cc")));
    EXPECT_TRUE(QUrl(link).fragment().isEmpty());
    EXPECT_TRUE(mailBody(link).contains(QStringLiteral("DBMS Name:        x&cc=y\n")));
    EXPECT_TRUE(mailBody(link).contains(QStringLiteral("DBMS Version:     a#b?c\n")));
}

TEST_F(SupportLinks, MailFromUnconnectedAndConnectedQueryWindows)
{
    BoxRecorder boxes;
    TCommandLineOptions none;
    {
        TfrmWork window(nullptr, none, nullptr);
        OpenSupportMail(&window);
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(mailBody(opened.first()).count(QStringLiteral("Not connected")), 7);
    }
    FreshSqliteDb db;
    TCommandLineOptions options;
    options.ConnectionString = QStringLiteral("DRIVER={SQLite3};Database=") + db.File() + QStringLiteral(";");
    TfrmWork window(nullptr, options, nullptr);
    window.ShowFirstTime();
    if (!window.connected)
        GTEST_SKIP() << "the SQLite window did not connect";
    OpenSupportMail(&window);
    // The entry from the unconnected window is still in the list, so this mail is the second.
    ASSERT_EQ(opened.size(), 2);
    const QString body = mailBody(opened.last());
    EXPECT_TRUE(body.contains(QStringLiteral("DBMS Name:        SQLite")));
    EXPECT_FALSE(body.contains(QStringLiteral("Not connected")));
}

TEST_F(SupportLinks, HelpAndWebPagesAndTheTutorialOffer)
{
    OpenHelpIndex();
    OpenWebPage(kHomePagePath);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_TRUE(opened[0].startsWith(QStringLiteral("file://")));
    EXPECT_TRUE(opened[0].endsWith(QStringLiteral("help/index.html")));
    EXPECT_EQ(opened[1], QString::fromLatin1(kTabrixWebSite) + QStringLiteral("/QuintavelleWebApp/Tabrix.jsp"));

    // Versions compare number by number: 4.10 is later than 4.9, although it sorts before it as
    // text.
    EXPECT_TRUE(ShouldOfferVideoTutorial(QStringLiteral("4.9"), QStringLiteral("4.10")));
    EXPECT_FALSE(ShouldOfferVideoTutorial(QStringLiteral("4.10"), QStringLiteral("4.9")));
    EXPECT_FALSE(ShouldOfferVideoTutorial(QStringLiteral("4.9"), QStringLiteral("4.9")));
    EXPECT_EQ(TutorialVersionText(QStringLiteral("4.10.0.7")), QStringLiteral("4.10"));

    // The offer: shown once for this version, Yes opens the videos page.
    TfrmAskForDemo offer;
    offer.imgYesClick();
    EXPECT_TRUE(opened.last().endsWith(QStringLiteral("/QuintavelleWebApp/MovieFeatureList.jsp?r=app")));
    // Stores the running version as already offered, so the call below declines.
    WriteSetting(QStringLiteral("PromptForVideoTutorial"), TutorialVersionText(ProgramVersionText()));
    EXPECT_FALSE(OfferVideoTutorial(nullptr));
}
