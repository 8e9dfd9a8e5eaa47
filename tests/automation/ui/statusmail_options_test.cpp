// The mail settings typed into the Options dialog, used by a task's status
// mail against the tests' SMTP server: the password, kept scrambled in the
// settings file, logs in to a server that takes that password alone, and
// the sender name stands in From:.
#include "app/msgmanager.h"
#include "app/settingsstore.h"
#include "app/ui/frmconfig.h"
#include "automation/smtpsinkprocess.h"
#include "automation/taskmailer.h"
#include "boxes.h"
#include "settingsfixture.h"
#include "testenv.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace smtptest;

namespace {
// Runs the tests only where the SMTP server for them can be started. The dialog writes the
// settings and SendStatusMail reads them back, so the settings file is the only link between the
// two halves of the test.
class OptionsMail : public SettingsFileTest
{
protected:
    void SetUp() override
    {
        SettingsFileTest::SetUp();
        static const QString missing = MissingSmtpServer();
        // An empty text means nothing is missing. It is static, so the check runs once per
        // process.
        if (missing.isEmpty())
            return;
        // Where the environment demands the servers, a missing one is a failure and not a skip.
        // Both ways keep the test body from running.
        if (testenv::DatabasesRequired())
            FAIL() << missing.toStdString();
        GTEST_SKIP() << missing.toStdString();
    }
};

// Clicks into the edit and types over what it holds, as a person does.
void TypeInto(QLineEdit *edit, const QString &text)
{
    QTest::mouseClick(edit, Qt::LeftButton);
    // focusWidget() is null while no window is active, so the keys then go to the edit itself.
    QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : edit;
    // Selects the old text, so the first typed character replaces it.
    QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget() ? QApplication::focusWidget() : edit, text);
}
} // namespace

TEST_F(OptionsMail, APasswordSetInTheOptionsLogsIn)
{
    const QString folder = testenv::NewFolder(QStringLiteral("tls"));
    const TestCertificate server = MakeCertificate(folder, QStringLiteral("server"), QStringLiteral("127.0.0.1"));
    ASSERT_FALSE(server.certificate.isEmpty());
    const QString password = QStringLiteral("n1ght-Pass w0rd!");
    SmtpSink sink(server.certificate, server.key, password);
    ASSERT_TRUE(sink.Listening());
    // The client has to verify the sink's certificate, so that certificate is named as the CA file
    // before any mail is sent.
    WriteSetting(QStringLiteral("SmtpCaFile"), server.certificate);

    {
        // The block destroys the dialog before the file is read, and the recorder, declared first,
        // outlives the dialog.
        BoxRecorder boxes;
        TfrmConfig dialog;
        dialog.show();
        dialog.activateWindow();
        auto *pages = dialog.findChild<QTabWidget *>();
        ASSERT_NE(pages, nullptr);
        // The edits must lie on the current page to be visible and take clicks and focus.
        pages->setCurrentWidget(dialog.findChild<QWidget *>(QStringLiteral("tbAdvancedOptions")));
        const struct {
            const char *edit;
            QString text;
        } typed[] = {
            {"txtSmtpHost", QStringLiteral("127.0.0.1:%1").arg(sink.Port())},
            {"txtSmtpUser", QStringLiteral("mailer")},
            {"txtSmtpPassword", password},
            {"txtSmtpSender", QStringLiteral("Night Job")},
            {"txtSmtpSenderEmail", QStringLiteral("night@trial.test")},
            {"txtRecipients", QStringLiteral("ops@trial.test")},
        };
        for (const auto &t : typed) {
            auto *edit = dialog.findChild<QLineEdit *>(QString::fromLatin1(t.edit));
            ASSERT_NE(edit, nullptr) << t.edit;
            TypeInto(edit, t.text);
            EXPECT_EQ(edit->text(), t.text) << t.edit;
        }
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("btnOk")), Qt::LeftButton);
        EXPECT_EQ(boxes.Count(), 0);
    }
    // Kept scrambled, never in clear.
    EXPECT_TRUE(ReadSetting(QStringLiteral("SmtpPassword"), QString()).startsWith(QStringLiteral("protected:")));
    // Searches the raw file, so the password in clear under any other key would fail too.
    EXPECT_FALSE(FileText().contains(password));

    TMessageManager *messages = TMessageManager::GetInstance();
    // The message manager is shared by the whole process, so entries of earlier tests are dropped
    // first.
    messages->Clear();
    messages->AddMessage(QStringLiteral("."), QStringLiteral("INFO"));
    QString error;
    // Nothing is filled in here: host, login, sender and recipient come from what the dialog
    // saved.
    EXPECT_TRUE(SendStatusMail(TStatusMail{}, &error)) << error.toStdString();
    EXPECT_TRUE(sink.AuthOverTls());
    // The sink joins user and password with a slash.
    EXPECT_EQ(sink.AuthLogin(), QStringLiteral("mailer/") + password);
    EXPECT_TRUE(sink.LoggedIn());
    EXPECT_TRUE(sink.Commands().contains(QStringLiteral("MAIL FROM:<night@trial.test>")));
    EXPECT_TRUE(sink.Data().contains(QStringLiteral("From: Night Job <night@trial.test>\r\n"))) << sink.Data().toStdString();
}
