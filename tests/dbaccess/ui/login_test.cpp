/*
 * Works the login dialog through its widgets and checks what it hands to the caller, what it
 * writes to the settings file and what the next dialog makes of it. run() sets up a callback for
 * the visible dialog and then calls Execute, which returns once the callback has closed it; the
 * results land in the fixture's members. Settings last for a whole test, so a second run() starts
 * from what the first one stored. Each fixture test gets a new settings file and two data sources
 * of its own. The last tests go through TDirectDB, which opens the same dialog when it has to ask
 * for a login.
 */
#include "app/datafolder.h"
#include "app/dsnconfig.h"
#include "dbaccess/ui/dsneditor.h"
#include "dbaccess/ui/frmlogin.h"
#include "app/settingsstore.h"
#include "boxes.h"
#include "dbaccess/directdb.h"
#include "odbcfixture.h"
#include "ui/snapshot.h"
#include "testenv.h"
#include "ui/uiwait.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

using uitest::Child;
using uitest::WhenVisible;

namespace {
// A missing file and an empty one both give an empty string, so the cancel test compares the
// file's existence separately.
QString fileText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// Sets up what the dialog reads from outside: settings file, program folder, two data sources and
// the source of plug-in names. The last three reach beyond a single dialog, so TearDown takes them
// back.
class Login : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString folder = testenv::NewFolder(QStringLiteral("login"));
        conf = folder + QStringLiteral("/Tabrix.conf");
        OpenSettingsStoreAt(conf, QString());
        programDir = testenv::NewFolder(QStringLiteral("loginbin"));
        SetProgramPathOverride(programDir + QStringLiteral("/tabrix"));
        // The process id in the names keeps test programs that share the user's data source file
        // apart.
        dsnA = QStringLiteral("LoginAlpha%1").arg(getpid());
        dsnB = QStringLiteral("LoginBeta%1").arg(getpid());
        // The Beta entry is written first, so a list in file order would not pass for a sorted
        // one. No test connects through it, so it needs no running server.
        ASSERT_TRUE(odbctest::WriteUserDsn(dsnB, "PostgreSQL Unicode", {"Servername=127.0.0.1"}));
        ASSERT_TRUE(odbctest::WriteUserDsn(dsnA, "SQLite3", {"Database=" + folder + "/a.db"}));
        // Without a source the plug-in list holds nothing but "Generic ODBC", which the first-run
        // test counts on.
        SetLoginPluginAliasSource({});
    }
    void TearDown() override
    {
        odbctest::RemoveUserDsn(dsnA);
        odbctest::RemoveUserDsn(dsnB);
        SetLoginPluginAliasSource({});
        SetLoginDataSourceSource({});
        CloseSettingsStore();
        SetProgramPathOverride(QString());
    }

    // Runs the dialog; `drive` acts on it while it is shown.
    bool run(std::function<void(TfrmLogin *)> drive, TfrmLogin *prepared = nullptr)
    {
        // Ready once its first activation filled the plug-in list.
        WhenVisible(
            QStringLiteral("frmLogin"), [drive](QWidget *w) { drive(static_cast<TfrmLogin *>(w)); },
            [](QWidget *w) {
                // Both conditions are needed: acting on the dialog while it is still being filled
                // could have the choices made by `drive` overwritten.
                auto *d = static_cast<TfrmLogin *>(w);
                return d->cmbPluginList->count() > 0 && !d->lblLoading->isVisible();
            });
        // Used when the caller brings no dialog. `prepared` is for tests that change a widget
        // before Execute runs.
        TfrmLogin own;
        TfrmLogin *dlg = prepared ? prepared : &own;
        // The members go in as well as out: Execute looks at the data source and user it is given
        // when it chooses where to start. A test that cares sets them before calling run().
        return dlg->Execute(LoginDataSourceList(), &dataSource, &user, &password, &options);
    }

    // Chooses an entry as a user would. setCurrentIndex does not send activated(), so it is sent
    // by hand; the dialog loads the settings of the data source in answer to it.
    static void pick(TfrmLogin *d, const QString &name)
    {
        for (int i = 0; i < d->cmbDSN->count(); ++i) {
            // Compares the name part alone, so callers need not know the driver that follows
            // "|-|".
            if (TfrmLogin::GetDsnPart(d->cmbDSN->itemText(i)) == name) {
                d->cmbDSN->setCurrentIndex(i);
                emit d->cmbDSN->activated(i);
                return;
            }
        }
        ADD_FAILURE() << "no data source " << name.toStdString();
    }

    QString conf, programDir, dsnA, dsnB;
    // A starting value that the dialog would not produce, so a test can tell an untouched result
    // from an empty one.
    QString dataSource = "unchanged", user = "unchanged", password = "unchanged";
    TConnOptions options;
};
} // namespace

TEST(LoginEntries, NameAndDescriptionParts)
{
    // The first "|-|" splits, so "a|-|b|-|c" gives the name "a" and the description "b|-|c".
    // Without a separator the whole entry is the name.
    const struct { const char *entry, *name, *description; } cases[] = {
        {"Sales|-|SQLite3", "Sales", "SQLite3"},
        {"NoSeparator", "NoSeparator", ""},
        {"a|-|b|-|c", "a", "b|-|c"},
        {"|-|only description", "", "only description"},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TfrmLogin::GetDsnPart(c.entry), c.name) << c.entry;
        EXPECT_EQ(TfrmLogin::GetDescriptionPart(c.entry), c.description) << c.entry;
    }
}

TEST_F(Login, FirstRunListsDataSourcesAndOkWritesTheChoice)
{
    BoxRecorder boxes;
    const bool ok = run([&](TfrmLogin *d) {
        // First run: data-source mode, options shown, only auto-commit checked.
        EXPECT_EQ(d->windowTitle(), "ODBC Data Source");
        EXPECT_TRUE(d->cmbDSN->isVisible());
        EXPECT_FALSE(d->txtConnStr->isVisible());
        EXPECT_EQ(d->txtConnStr->toPlainText(), ""); // no data source every machine has
        EXPECT_TRUE(d->grpBottom->isVisible());
        EXPECT_EQ(d->btnOptions->text(), "&Options <<");
        EXPECT_TRUE(d->chkAutoCommit->isChecked());
        EXPECT_FALSE(d->chkServerSideCursor->isChecked());
        EXPECT_FALSE(d->chkServerSideCursor->isVisible());
        EXPECT_FALSE(d->chkEnableCatalogCaching->isChecked());
        EXPECT_FALSE(d->chkLoadCatalogAfterConnection->isChecked());
        EXPECT_TRUE(d->chkLoadCatalogAfterConnection->isEnabled());
        // With nothing remembered no entry is chosen, so the user has to pick one and does not get
        // the first by accident.
        EXPECT_EQ(d->cmbDSN->currentIndex(), -1);
        EXPECT_EQ(d->txtUID->text(), "");
        EXPECT_EQ(d->txtPWD->text(), "");
        EXPECT_EQ(d->cmbPluginList->currentText(), "Generic ODBC");
        EXPECT_EQ(d->cmbPluginList->count(), 1);

        // Both data sources, sorted, each as name|-|driver.
        QStringList items;
        for (int i = 0; i < d->cmbDSN->count(); ++i)
            items << d->cmbDSN->itemText(i);
        // indexOf gives -1 for a missing entry. Asking for a >= 0 and b > a therefore shows that
        // both are there and in order, whatever other data sources the list holds.
        const int a = int(items.indexOf(dsnA + "|-|SQLite3"));
        const int b = int(items.indexOf(dsnB + "|-|PostgreSQL Unicode"));
        EXPECT_GE(a, 0) << items.join(", ").toStdString();
        EXPECT_GT(b, a);

        pick(d, dsnA);
        EXPECT_TRUE(SaveWidgetPng(d, QStringLiteral(TABRIX_TEST_BINARY_DIR) + "/snapshots/login-dialog.png"));
        d->txtUID->setText("scott");
        d->txtPWD->setText("tiger");
        // This also checks and locks the box for loading the catalog, which explains two of the
        // results below.
        d->chkEnableCatalogCaching->setChecked(true);
        d->btnOk->click();
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(dataSource, dsnA);
    EXPECT_EQ(user, "scott");
    EXPECT_EQ(password, "tiger");
    EXPECT_TRUE(options.autoCommit);
    EXPECT_FALSE(options.serverSideCursor);
    EXPECT_TRUE(options.catalogCaching);
    // Nobody checked this box: it was off at the start, and turning on catalog caching took it
    // along.
    EXPECT_TRUE(options.loadCatalogAfterConnection);
    EXPECT_EQ(options.pluginAlias, "Generic ODBC");
    // Comes from the chosen list entry, the part after "|-|".
    EXPECT_EQ(options.driverDescription, "SQLite3");
    EXPECT_FALSE(options.useConnectionString);

    EXPECT_EQ(ReadSetting("DSN", "?"), dsnA);
    EXPECT_EQ(ReadSetting("User", "?"), "scott");
    EXPECT_EQ(ReadSetting("ShowLoginOption", "?"), "Yes");
    EXPECT_EQ(ReadSetting("UseConnStr", "?"), "0");
    // The settings above belong to the dialog as a whole; those from here on are kept in a section
    // for each data source, so every one has its own user and options.
    const QString section = DataSourceSectionName(dsnA);
    EXPECT_EQ(ReadSetting("UserID", "?", section), "scott");
    EXPECT_EQ(ReadSetting("AutoCommit", "?", section), "Yes");
    EXPECT_EQ(ReadSetting("CachingEnabled", "?", section), "Yes");
    EXPECT_EQ(ReadSetting("LoadCatalogAtStartup", "?", section), "Yes");
    EXPECT_EQ(ReadSetting("RememberPassword", "?", section), "No");
    EXPECT_EQ(ReadSetting("PluginAlias", "?", section), "Generic ODBC");
    // Not remembered: no password in the file at all.
    EXPECT_EQ(ReadSetting("Password", "", section), "");
    // Searches the raw file, so the password would be found under any key.
    EXPECT_FALSE(fileText(conf).contains("tiger"));
    EXPECT_EQ(boxes.Count(), 0);

    // The next dialog opens where this one ended.
    run([&](TfrmLogin *d) {
        EXPECT_EQ(TfrmLogin::GetDsnPart(d->cmbDSN->currentText()), dsnA);
        EXPECT_EQ(d->txtUID->text(), "scott");
        EXPECT_EQ(d->txtPWD->text(), "");
        EXPECT_TRUE(d->chkEnableCatalogCaching->isChecked());
        // Caching was stored as on, so the box that depends on it has to be locked again when the
        // settings are loaded, not just after a click.
        EXPECT_FALSE(d->chkLoadCatalogAfterConnection->isEnabled());
        d->btnCancel->click();
    });
}

TEST_F(Login, CancelEscapeAndCloseBoxWriteNothing)
{
    enum How { CancelButton, EscapeKey, CloseBox };
    // The three ways out are tested in one loop with the same changes made beforehand. Each round
    // compares with the file as it stood before that round.
    for (How how : {CancelButton, EscapeKey, CloseBox}) {
        const QString before = fileText(conf);
        // Compared and not demanded, as the settings file need not exist until something has been
        // written.
        const bool exists = QFileInfo::exists(conf);
        const bool ok = run([&](TfrmLogin *d) {
            pick(d, dsnB);
            // User name, mode and options group are all changed, so a setting written too early
            // would show in the file.
            d->txtUID->setText("someone");
            d->chkShowConnStr->setChecked(true);
            d->btnOptions->click();
            if (how == CancelButton)
                d->btnCancel->click();
            else if (how == EscapeKey)
                QTest::keyClick(d, Qt::Key_Escape);
            else
                d->close();
        });
        EXPECT_FALSE(ok) << how;
        // Not even an empty string may be handed over, since the caller's values have to survive a
        // cancel.
        EXPECT_EQ(dataSource, "unchanged");
        EXPECT_EQ(user, "unchanged");
        EXPECT_EQ(QFileInfo::exists(conf), exists) << how;
        EXPECT_EQ(fileText(conf), before) << how;
    }
}

TEST_F(Login, ConnectionStringModeHandsOverTheString)
{
    // Written before the dialog is made, as it takes its mode and text from the settings when it
    // opens.
    WriteSetting("UseConnStr", "1");
    WriteSetting("ConnString", "Driver=SQLite3;Database=/tmp/x.db;");
    const bool ok = run([&](TfrmLogin *d) {
        EXPECT_TRUE(d->txtConnStr->isVisible());
        for (QWidget *w : std::initializer_list<QWidget *>{d->lblDataSourceName, d->cmbDSN, d->lblUid, d->txtUID,
                                                           d->lblPwd, d->txtPWD, d->chkRememberPass})
            EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
        EXPECT_EQ(d->txtConnStr->toPlainText(), "Driver=SQLite3;Database=/tmp/x.db;");
        // The memo takes at most 1023 characters.
        d->txtConnStr->setPlainText(QString(1500, 'x'));
        EXPECT_EQ(d->txtConnStr->toPlainText().size(), 1023);
        d->txtConnStr->setPlainText("Driver=SQLite3;Database=/tmp/y.db;");
        pick(d, dsnB); // the hidden list still names a data source
        d->btnOk->click();
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(dataSource, "Driver=SQLite3;Database=/tmp/y.db;");
    // The login fields are hidden in this mode, and both results come back as "-1" and not as
    // empty strings.
    EXPECT_EQ(user, "-1");
    EXPECT_EQ(password, "-1");
    EXPECT_TRUE(options.useConnectionString);
    // The string says SQLite3, yet the description follows the entry chosen in the hidden list,
    // which is a PostgreSQL one.
    EXPECT_EQ(options.driverDescription, "PostgreSQL Unicode");
    EXPECT_EQ(ReadSetting("UseConnStr", "?"), "1");
    EXPECT_EQ(ReadSetting("DSN", "?"), dsnB);
    // The options are stored under the data source of the hidden list as well, since a connection
    // string has no section of its own.
    EXPECT_EQ(ReadSetting("AutoCommit", "?", DataSourceSectionName(dsnB)), "Yes");
}

TEST_F(Login, OptionsGroupOpensShortAndIsRemembered)
{
    WriteSetting("ShowLoginOption", "No");
    const bool ok = run([&](TfrmLogin *d) {
        EXPECT_FALSE(d->grpBottom->isVisible());
        EXPECT_EQ(d->btnOptions->text(), "&Options >>");
        // The "tag" property follows the state of the group, 0 closed and 1 open, next to the
        // arrows in the caption.
        EXPECT_EQ(d->btnOptions->property("tag").toInt(), 0);
        const int shortHeight = d->height();
        d->btnOptions->click();
        // Lets the new layout take effect before the height is read; without it the dialog could
        // still report the short one.
        QApplication::processEvents();
        EXPECT_TRUE(d->grpBottom->isVisible());
        EXPECT_EQ(d->btnOptions->text(), "&Options <<");
        EXPECT_EQ(d->btnOptions->property("tag").toInt(), 1);
        EXPECT_GT(d->height(), shortHeight);
        d->btnOk->click();
    });
    ASSERT_TRUE(ok);
    // The state at OK is what is kept: it began as "No" and was opened by the click.
    EXPECT_EQ(ReadSetting("ShowLoginOption", "?"), "Yes");
    // An OK without any data source hands over an empty name and writes no section.
    EXPECT_EQ(dataSource, "");
    EXPECT_EQ(ReadSetting("DSN", QString()), "");

    // Exact comparison: "yes" is not "Yes".
    WriteSetting("ShowLoginOption", "yes");
    run([&](TfrmLogin *d) {
        EXPECT_FALSE(d->grpBottom->isVisible());
        d->btnOk->click();
    });
    // The group was closed because "yes" did not match, and OK then wrote that state as "No".
    EXPECT_EQ(ReadSetting("ShowLoginOption", "?"), "No");
}

TEST_F(Login, RememberedPasswordIsScrambledAndOwnerOnly)
{
    // OK with "Remember Password" stores the password, never in clear.
    run([&](TfrmLogin *d) {
        pick(d, dsnA);
        d->txtUID->setText("ann");
        d->txtPWD->setText("s3cret&pass");
        d->chkRememberPass->setChecked(true);
        d->btnOk->click();
    });
    const QString section = DataSourceSectionName(dsnA);
    EXPECT_EQ(ReadSetting("RememberPassword", "?", section), "Yes");
    // Something has to be stored, or the check that the clear text is absent would pass for the
    // wrong reason.
    EXPECT_FALSE(ReadSetting("Password", "", section).isEmpty());
    EXPECT_FALSE(fileText(conf).contains("s3cret"));
    // Reads the entry through the settings class, which turns the stored form back into the
    // password typed.
    EXPECT_EQ(TTabrixDSNConfig(dsnA, false).GetPassword(), "s3cret&pass");
    const QFileDevice::Permissions perms = QFileInfo(conf).permissions();
    // Masks out the bits of the owner and asks that none remain, so neither group nor others may
    // read or write the file.
    EXPECT_EQ(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                       | QFileDevice::WriteOther),
              QFileDevice::Permissions());

    // The next dialog fills it in.
    run([&](TfrmLogin *d) {
        EXPECT_TRUE(d->chkRememberPass->isChecked());
        EXPECT_EQ(d->txtPWD->text(), "s3cret&pass");
        d->btnCancel->click();
    });

    // With the box disabled by the caller the password stays empty and the box
    // unchecked, while picking the data source still fills the stored password.
    TfrmLogin prepared;
    // Has to be done before Execute, because the dialog decides while it opens whether to fill in
    // the password.
    prepared.chkRememberPass->setEnabled(false);
    run(
        [&](TfrmLogin *d) {
            // "RememberPassword" is still "Yes" in the file at this point, so it is the disabled
            // box that keeps it from being applied.
            EXPECT_FALSE(d->chkRememberPass->isChecked());
            EXPECT_EQ(d->txtPWD->text(), "");
            pick(d, dsnA);
            EXPECT_FALSE(d->chkRememberPass->isChecked());
            EXPECT_EQ(d->txtPWD->text(), "s3cret&pass");
            d->btnOk->click();
        },
        &prepared);
    // Confirmed without remembering: the stored password is gone.
    EXPECT_EQ(ReadSetting("RememberPassword", "?", section), "No");
    EXPECT_EQ(ReadSetting("Password", "", section), "");
}

TEST_F(Login, CatalogOptionsAndServerCursorAdvice)
{
    {
        // The inner block lets go of the settings object before the dialog reads the same section.
        TTabrixDSNConfig config(dsnB, true);
        config.SetServerSideCursor(true);
        config.SetAutoCommit(false);
        config.SetUserID("pg");
    }
    BoxRecorder boxes;
    run([&](TfrmLogin *d) {
        // Caching needs the catalog, so this checks the second box and locks it. Turning caching
        // off again unlocks that box but leaves it checked, as the next lines show.
        d->chkEnableCatalogCaching->setChecked(true);
        EXPECT_TRUE(d->chkLoadCatalogAfterConnection->isChecked());
        EXPECT_FALSE(d->chkLoadCatalogAfterConnection->isEnabled());
        d->chkEnableCatalogCaching->setChecked(false);
        EXPECT_TRUE(d->chkLoadCatalogAfterConnection->isChecked());
        EXPECT_TRUE(d->chkLoadCatalogAfterConnection->isEnabled());
        // None of the catalog options brings up advice, so the box counted further down belongs to
        // the server cursor.
        EXPECT_EQ(boxes.Count(), 0);

        pick(d, dsnB); // stored "ServerSideCursor" = "Yes" checks the box
        EXPECT_TRUE(d->chkServerSideCursor->isChecked());
        EXPECT_FALSE(d->chkAutoCommit->isChecked());
        EXPECT_EQ(d->txtUID->text(), "pg");
        // The advice comes although the box was checked by loaded settings and not by a click. The
        // count is asserted first because the next lines read entry 0.
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Requests()[0].kind, BoxKind::Information);
        EXPECT_TRUE(boxes.Requests()[0].text.startsWith("It is recommended that you leave this option off."));
        pick(d, dsnB); // already checked: no second advice
        EXPECT_EQ(boxes.Count(), 1);
        d->btnCancel->click();
    });
}

TEST_F(Login, PluginListFollowsTheRememberedAlias)
{
    // Given out of order and with "Generic ODBC" among the names. The dialog still lists that one
    // once and in front, with the others sorted behind it.
    SetLoginPluginAliasSource([] { return QStringList{"Oracle", "Generic ODBC", "PostgreSQL"}; });
    // A stored plug-in that is no longer offered, or none at all, falls back to "Generic ODBC".
    const struct { const char *stored; const char *selected; } cases[] = {
        {"postgresql", "PostgreSQL"}, // letter case ignored
        {"Gone Away", "Generic ODBC"},
        {"", "Generic ODBC"},
    };
    for (const auto &c : cases) {
        {
            TTabrixDSNConfig config(dsnA, true);
            config.SetPluginName(c.stored);
        }
        // Makes the dialog open on this data source, so that its plug-in name is the one looked
        // up. The run ends with Cancel, so it does not disturb the next case.
        WriteSetting("DSN", dsnA);
        run([&](TfrmLogin *d) {
            QStringList items;
            for (int i = 0; i < d->cmbPluginList->count(); ++i)
                items << d->cmbPluginList->itemText(i);
            EXPECT_EQ(items, (QStringList{"Generic ODBC", "Oracle", "PostgreSQL"}));
            EXPECT_EQ(d->cmbPluginList->currentText(), c.selected) << c.stored;
            EXPECT_FALSE(d->lblLoading->isVisible());
            d->btnCancel->click();
        });
    }
}

TEST_F(Login, RefreshKeepsTheChosenDataSourceByName)
{
    // The leading "AAA" puts the name in front of both data sources of the fixture.
    const QString early = QStringLiteral("AAALoginEarly%1").arg(getpid());
    run([&](TfrmLogin *d) {
        pick(d, dsnB);
        // A new data source that sorts in front moves every position.
        ASSERT_TRUE(odbctest::WriteUserDsn(early, "SQLite3", {"Database=/tmp/early.db"}));
        d->RefreshDsnList();
        // Suppose Alpha stood at 0 and Beta at 1: the new entry moves Beta to 2, and a list that
        // kept the position would now show Alpha.
        EXPECT_EQ(TfrmLogin::GetDsnPart(d->cmbDSN->currentText()), dsnB);
        // The chosen one is gone: nothing is chosen, never its neighbour.
        odbctest::RemoveUserDsn(dsnB);
        d->RefreshDsnList();
        // Keeping the position would choose whatever moved up into the gap, and the user could
        // connect to the wrong database.
        EXPECT_EQ(d->cmbDSN->currentIndex(), -1);
        d->btnCancel->click();
    });
    // The fixture removes just its own two data sources, so this one has to go here.
    odbctest::RemoveUserDsn(early);
}

TEST_F(Login, DataSourceEditorBlocksClosingAndItsNewEntryIsListedAtOnce)
{
    BoxRecorder boxes;
    const QString added = QStringLiteral("LoginAdded%1").arg(getpid());
    const QString db = testenv::NewFolder(QStringLiteral("added")) + QStringLiteral("/added.db");
    const bool ok = run([&](TfrmLogin *d) {
        d->btnStartOdbcMgr->click();
        // The click returns with the editor open next to the dialog, which is why the steps below
        // can work on both.
        ASSERT_TRUE(d->OdbcAdminRunning());
        TfrmDsnEditor *editor = d->DataSourceEditor();
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(editor->isVisible());

        // OK, Cancel, Escape and the close box are all refused meanwhile.
        d->btnOk->click();
        d->btnCancel->click();
        QTest::keyClick(d, Qt::Key_Escape);
        d->close();
        EXPECT_TRUE(d->isVisible());
        // One box for each of the four attempts: a silent refusal or a doubled message would
        // change the count.
        ASSERT_EQ(boxes.Count(), 4);
        for (const BoxRequest &r : boxes.Requests()) {
            EXPECT_EQ(r.kind, BoxKind::Error);
            EXPECT_EQ(r.text, "You must terminate ODBC Driver Manager before proceeding");
        }

        // A data source added in the editor is in the list at once.
        WhenVisible(QStringLiteral("frmDsnEntry"), [&](QWidget *w) {
            auto *entry = static_cast<TfrmDsnEntry *>(w);
            entry->txtName->setText(added);
            entry->cmbDriver->setCurrentText("SQLite3");
            entry->txtKeywords->setPlainText("Database=" + db + "\nStepAPI=1");
            entry->btnOk->click();
        });
        // Runs the entry dialog and returns when it is closed, so the callback is set up first.
        editor->AddDataSource();
        bool listed = false;
        // The test does not call RefreshDsnList itself; the entry has to arrive through the
        // editor's own notice of the change.
        for (int i = 0; i < d->cmbDSN->count(); ++i)
            listed = listed || d->cmbDSN->itemText(i) == added + "|-|SQLite3";
        EXPECT_TRUE(listed);

        editor->close();
        // Gives the events of the closing editor a chance to arrive before the dialog is asked
        // whether it still runs.
        QApplication::processEvents();
        EXPECT_FALSE(d->OdbcAdminRunning());
        // With the editor gone the OK that was refused before has to go through, and with the new
        // data source.
        pick(d, added);
        d->btnOk->click();
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(dataSource, added);
    odbctest::RemoveUserDsn(added);
}

TEST_F(Login, SecurityMarkerHidesTheManagerButton)
{
    // An empty file is enough, since its presence in the program folder is what counts. The dialog
    // looks for it when it is made, so the second dialog has the button again.
    QFile marker(programDir + "/secmgr.dat");
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    TfrmLogin d;
    // isHidden and not isVisible, because the dialog is not shown here and isVisible would be
    // false with or without the marker.
    EXPECT_TRUE(d.btnStartOdbcMgr->isHidden());
    QFile::remove(programDir + "/secmgr.dat");
    TfrmLogin again;
    EXPECT_FALSE(again.btnStartOdbcMgr->isHidden());
}

TEST_F(Login, ConnectionsThatMustAskUseTheDialog)
{
    // Makes TDirectDB use this dialog when it has to ask. The prompt belongs to the whole process
    // and is emptied at the end of the test.
    InstallLoginPrompt();
    FreshSqliteDb db;
    // Cancel: no connection, nothing reported.
    {
        BoxRecorder boxes;
        WhenVisible(QStringLiteral("frmLogin"), [](QWidget *w) { static_cast<TfrmLogin *>(w)->btnCancel->click(); });
        // The constructor runs the dialog and returns after the cancel, so the callback has to be
        // waiting already.
        TDirectDB cancelled(nullptr, true);
        EXPECT_FALSE(cancelled.connected);
        EXPECT_EQ(boxes.Count(), 0);
    }
    // OK on the SQLite data source connects with what the dialog chose.
    WhenVisible(
        QStringLiteral("frmLogin"),
        [&](QWidget *w) {
            // Unlike the cancel above this choice needs a filled dialog, so the callback waits
            // until the plug-in list has an entry.
            auto *d = static_cast<TfrmLogin *>(w);
            pick(d, db.Dsn());
            d->chkAutoCommit->setChecked(false);
            d->btnOk->click();
        },
        [](QWidget *w) { return static_cast<TfrmLogin *>(w)->cmbPluginList->count() > 0; });
    TDirectDB connection(nullptr, true);
    ASSERT_TRUE(connection.connected);
    EXPECT_EQ(connection.DataSource(), db.Dsn());
    EXPECT_EQ(connection.options.driverDescription, "SQLite3");
    // Auto-commit is on by default, so the value false can only have come from the box unchecked
    // in the dialog.
    EXPECT_FALSE(connection.options.autoCommit);
    EXPECT_EQ(ReadSetting("DSN", QString()), db.Dsn());
    TDirectDB::SetLoginPrompt({});
}

TEST_F(Login, ADataSourceGivenWithoutUserIsChosenOverTheLastOne)
{
    // A connection that names its data source but no user (the command line's
    // -d that could not be opened) asks with that data source chosen.
    WriteSetting("DSN", dsnB);
    WriteSetting("UserID", "alpha-user", DataSourceSectionName(dsnA));
    // The data source given and the one remembered differ, and the user is empty, so the dialog
    // has to prefer the given one.
    dataSource = dsnA;
    user.clear();
    password.clear();
    const bool ok = run([&](TfrmLogin *d) {
        EXPECT_EQ(TfrmLogin::GetDsnPart(d->cmbDSN->currentText()), dsnA);
        EXPECT_EQ(d->txtUID->text(), "alpha-user"); // that data source's own settings
        d->btnOk->click();
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(dataSource, dsnA);
    EXPECT_EQ(user, "alpha-user");
    EXPECT_EQ(ReadSetting("DSN", "?"), dsnA);

    // With a user given, the data source chosen last is the start as before.
    dataSource = dsnA;
    // This run cannot tell the two rules apart yet, as the given and the remembered data source
    // are both dsnA. Choosing dsnB here makes them differ for the run after it.
    user = "someone";
    ASSERT_TRUE(run([&](TfrmLogin *d) {
        EXPECT_EQ(TfrmLogin::GetDsnPart(d->cmbDSN->currentText()), dsnA); // remembered from the OK above
        pick(d, dsnB);
        d->btnOk->click();
    }));
    dataSource = dsnA;
    user = "someone";
    EXPECT_FALSE(run([&](TfrmLogin *d) {
        // dsnA was given together with a user, so the remembered dsnB is shown: a given data
        // source takes over the start when no user comes with it.
        EXPECT_EQ(TfrmLogin::GetDsnPart(d->cmbDSN->currentText()), dsnB);
        d->btnCancel->click();
    }));
}
