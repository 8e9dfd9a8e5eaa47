// The text import wizard driven through its controls: a CSV with a names row
// into an existing SQLite table, the closing box naming rows and errors, and
// the tool entry a query window starts it by.
#include "app/msgmanager.h"
#include "app/ui/frmsql.h"
#include "uiwait.h"
#include "boxes.h"
#include "catalog/dbtable.h"
#include "catalog/dbtablecollection.h"
#include "dbaccess/directdb.h"
#include "odbcfixture.h"
#include "query/querytools.h"
#include "testenv.h"
#include "transfer/ui/frmtextimportwizard.h"
#include "transfer/ui/transfertools.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
QString WriteCsv(const QByteArray &bytes)
{
    const QString path = testenv::NewFolder() + QStringLiteral("/people.csv");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}
} // namespace

TEST(TextImportWizard, ACsvWithANamesRowGoesIntoTheChosenTable)
{
    FreshSqliteDb lite;
    ASSERT_EQ(lite.Exec("create table people (id integer, name varchar(10), born date)"), QString());
    TDirectDB db(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
    ASSERT_TRUE(db.connected);
    QByteArray content = "id,name,born\n";
    for (int i = 1; i <= 11; ++i)
        content += QByteArray::number(i) + ",\"Name " + QByteArray::number(i) + "\",2024-01-0" +
                   QByteArray::number(i % 9 + 1) + "\n";
    content += "x,bad,2024-01-01\n";
    TTextImporter request;
    request.connection = &db;
    request.sourceFileName = WriteCsv(content);
    request.targetTableName = QStringLiteral("people");
    TfrmTextImportWizard wizard(nullptr, request);
    EXPECT_EQ(wizard.cmbTargetTable->currentText(), QStringLiteral("people"));
    EXPECT_TRUE(wizard.memPreview->toPlainText().startsWith(QStringLiteral("id,name,born\n1,")));
    EXPECT_EQ(wizard.memPreview->toPlainText().split(QLatin1Char('\n')).size(), 12);
    wizard.cmbDelimiter->setCurrentText(QStringLiteral("Tab"));
    EXPECT_EQ(wizard.Delimiter(), QStringLiteral("\t"));
    wizard.cmbDelimiter->setCurrentText(QStringLiteral("Comma"));
    BoxRecorder boxes;
    boxes.QueueAnswer(0); // Yes: the error log is shown
    QString shown;
    uitest::WhenVisible(QStringLiteral("frmErrorLog"), [&](QWidget *w) {
        shown = w->windowTitle() + QLatin1Char('|') + static_cast<TfrmSQL *>(w)->txtMain->toPlainText();
        static_cast<QDialog *>(w)->accept();
    });
    wizard.btnImport->click();
    ASSERT_EQ(boxes.Count(), 1);
    const QString text = boxes.Requests().at(0).text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Imported 11 record(s) in "))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(". Data was imported with some errors. Would you like to see the export log?")))
        << text.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Error Log|"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Line 13, column 1"))) << shown.toStdString();
    EXPECT_EQ(request.fieldCount, 3);
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "select count(*) from people"), QStringLiteral("11"));
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "select name from people where id = 11"),
              QStringLiteral("Name 11"));
    EXPECT_TRUE(wizard.btnImport->isEnabled());
    EXPECT_FALSE(wizard.btnStop->isEnabled());

    // A connection a run holds refuses a second run.
    {
        TConnectionBusyHold hold(&db);
        BoxRecorder refused;
        EXPECT_EQ(wizard.RunImport(), -1);
        ASSERT_EQ(refused.Count(), 1);
        EXPECT_EQ(refused.Requests().at(0).text, TDirectDB::BusyText());
    }
}

TEST(TextImportWizard, StopEndsTheRunAndTheBoxSaysSo)
{
    FreshSqliteDb lite;
    ASSERT_EQ(lite.Exec("create table people (id integer, name varchar(10), born date)"), QString());
    TDirectDB db(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
    ASSERT_TRUE(db.connected);
    QByteArray content = "id,name,born\n";
    const int total = 300000;
    for (int i = 1; i <= total; ++i)
        content += QByteArray::number(i) + ",n,2024-01-01\n";
    TTextImporter request;
    request.connection = &db;
    request.sourceFileName = WriteCsv(content);
    request.targetTableName = QStringLiteral("people");
    TfrmTextImportWizard wizard(nullptr, request);
    // Stop is clicked once the window has shown rows arriving.
    QTimer poll;
    bool clicked = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!clicked && wizard.btnStop->isEnabled() && wizard.lblProgress->text().contains(QLatin1String("record(s)"))) {
            clicked = true;
            wizard.btnStop->click();
        }
    });
    poll.start(5);
    BoxRecorder boxes;
    const qint64 rows = wizard.RunImport();
    poll.stop();
    ASSERT_TRUE(clicked);
    ASSERT_EQ(boxes.Count(), 1);
    const QString text = boxes.Requests().at(0).text;
    EXPECT_TRUE(text.contains(QLatin1String("The import was stopped."))) << text.toStdString();
    EXPECT_GT(rows, 0);
    EXPECT_LT(rows, total);
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "select count(*) from people"), QString::number(rows));
}

TEST(TextImportWizard, ADelimiterTheRequestBringsShowsByItsCaption)
{
    const struct {
        QString delimiter;
        QString caption;
    } cases[] = {{"\t", "Tab"}, {" ", "Space"}, {",", "Comma"}, {"||", "||"}};
    for (const auto &c : cases) {
        TTextImporter request;
        request.delimiter = c.delimiter;
        TfrmTextImportWizard wizard(nullptr, request);
        EXPECT_EQ(wizard.cmbDelimiter->currentText(), c.caption);
        EXPECT_EQ(wizard.Delimiter(), c.delimiter);
    }
}

TEST(TextImportWizard, InstallingItFillsTheToolEntry)
{
    QueryToolServices().textImportWizard = nullptr;
    InstallTextImport();
    EXPECT_TRUE(bool(QueryToolServices().textImportWizard));
    QueryToolServices().textImportWizard = nullptr;
}
