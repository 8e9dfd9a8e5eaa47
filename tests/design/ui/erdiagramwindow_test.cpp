// The E/R diagram window on real connections: tables arriving by message
// 3031, the pop-up commands, zoom, copy, the file commands with their
// connection check, and DROP TABLE on PostgreSQL.
#include "dbaccess/dbtestsupport.h"
#include "boxes.h"
#include "uiwait.h"
#include "app/settingsstore.h"
#include "app/ui/frmsqlscript.h"
#include "app/windowmessage.h"
#include "catalog/dbtable.h"
#include "dbaccess/directdb.h"
#include "design/relationline.h"
#include "design/tablenamemessage.h"
#include "design/ui/frmerdiagram.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QToolButton>
#include <QImage>
#include <QKeyEvent>
#include <QPageLayout>
#include <QPrinter>
#include <QTimer>


#include <Qsci/qsciscintilla.h>

namespace {

void AddByMessage(TfrmERDiagram &window, const QString &owner, const QString &name)
{
    TTableNameMessage message{owner, name};
    SendWindowMessage(&window, 3031, 0, reinterpret_cast<qintptr>(&message));
}

class ErWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *sql :
             {"create table customers (id integer primary key)",
              "create table orders (id integer primary key, customer_id integer references customers (id))",
              "create table order_lines (order_id integer references orders (id), line_no integer, primary key (order_id, line_no))"})
            ASSERT_EQ(lite.Exec(QLatin1String(sql)), QString()) << sql;
        db = std::make_unique<TDirectDB>(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
        ASSERT_TRUE(db->connected);
    }
    std::unique_ptr<TfrmERDiagram> Window(TDirectDB *connection)
    {
        auto w = std::make_unique<TfrmERDiagram>(nullptr, nullptr, connection);
        w->tmrMain->stop();  // no picker in tests
        w->resize(900, 700);
        w->show();
        return w;
    }
    QString File(const char *name) { return testenv::NewFolder(QStringLiteral("qerw")) + QLatin1Char('/') + QLatin1String(name); }

    TestSettingsFile settings;
    FreshSqliteDb lite;
    std::unique_ptr<TDirectDB> db;
};

TEST_F(ErWindowTest, MessagesCommandsZoomAndCopy)
{
    auto w = Window(db.get());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Entity/Relationship diagram - Untitled"));
    for (const char *name : {"order_lines", "orders", "customers"})
        AddByMessage(*w, QString(), QLatin1String(name));
    ASSERT_EQ(w->model.Boxes().size(), 3);
    EXPECT_EQ(QPoint(w->model.Boxes()[0]->left, w->model.Boxes()[0]->top), QPoint(225, 225));
    EXPECT_EQ(w->model.Relations().size(), 2);
    AddByMessage(*w, QString(), QStringLiteral("orders"));
    EXPECT_EQ(w->model.Boxes().size(), 3);

    for (bool in : {true, true, false, false})
        (in ? w->btnZoomIn : w->btnZoomOut)->click();
    EXPECT_EQ(w->StatusText(1), QStringLiteral("Zoom factor 0"));
    EXPECT_FLOAT_EQ(w->model.zoom, 1.0f);

    // Select All, then Send To Back / Bring To Front act on the first entry.
    w->SelectAll1->trigger();
    EXPECT_EQ(w->model.Selection().size(), 3);
    TTableRect *first = w->model.Boxes()[0];
    w->BringToFront1->trigger();
    EXPECT_EQ(w->model.Boxes().last(), first);
    w->SendToBack1->trigger();
    EXPECT_EQ(w->model.Boxes().first(), first);

    // The CREATE TABLE script: three tables, two empty lines apart.
    QString shown, caption;
    QTimer::singleShot(200, [&] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *script = qobject_cast<TfrmSQLScript *>(top); script && script->isVisible()) {
                shown = script->txtMain->text();
                caption = script->windowTitle();
                script->reject();
            }
        }
    });
    w->GenerateCREATETABLEStatement1->trigger();
    EXPECT_EQ(caption, QStringLiteral("CREATE TABLE statement"));
    EXPECT_EQ(shown.count(QStringLiteral("\n\n\nCREATE TABLE")), 2) << shown.toStdString();

    // Delete asks: No keeps the tables, Yes takes them out of the model.
    {
        BoxRecorder boxes;
        boxes.QueueAnswer(1);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(w.get(), &release);
        EXPECT_EQ(w->model.Boxes().size(), 3);
        boxes.QueueAnswer(0);
        QApplication::sendEvent(w.get(), &release);
        EXPECT_EQ(w->model.Boxes().size(), 0);
        ASSERT_EQ(boxes.Count(), 2);
        EXPECT_TRUE(boxes.Requests()[0].text.startsWith(QStringLiteral("This will delete the selected table from the model")));
    }

    // An empty diagram copies as 10 x 10 pixels.
    w->btnCopy->click();
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(10, 10));
}

TEST_F(ErWindowTest, FilesReopenWithoutLoginAndAnotherSourceAsksFirst)
{
    auto w = Window(db.get());
    for (const char *name : {"orders", "customers"})
        AddByMessage(*w, QString(), QLatin1String(name));
    w->mnuShowDataTypes->setChecked(true);
    w->btnZoomIn->click();
    const QString path = File("two.qer");
    ASSERT_TRUE(w->SaveAs(path));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Entity/Relationship diagram - ") + path);
    EXPECT_EQ(w->StatusText(2),
              QStringLiteral("File successfully saved. Total bytes written: %1").arg(QFileInfo(path).size()));

    int prompts = 0;
    TDirectDB::SetLoginPrompt([&prompts](QObject *, QString *, QString *, QString *, TConnOptions *) {
        ++prompts;
        return false;
    });
    auto again = Window(db.get());
    ASSERT_TRUE(again->OpenFile(path));
    EXPECT_EQ(prompts, 0);
    ASSERT_EQ(again->model.Boxes().size(), 2);
    EXPECT_EQ(again->model.Relations().size(), 1);
    EXPECT_TRUE(again->mnuShowDataTypes->isChecked());
    EXPECT_EQ(again->StatusText(1), QStringLiteral("Zoom factor 1"));

    // A window without a connection: the login starts from the file's data
    // source; Cancel leaves the window as it was.
    auto none = Window(nullptr);
    {
        BoxRecorder boxes;
        EXPECT_FALSE(none->OpenFile(path));
    }
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(ReadSetting(QStringLiteral("DSN"), QString(), QStringLiteral("Tabrix_Configuration_Section")), lite.Dsn());
    EXPECT_EQ(none->Connection(), nullptr);
    EXPECT_TRUE(none->model.Boxes().isEmpty());
    EXPECT_EQ(none->windowTitle(), QStringLiteral("Entity/Relationship diagram - Untitled"));
    TDirectDB::SetLoginPrompt({});

    // A connection-string connection: its password never reaches the file.
    TDirectDB byString(nullptr, QStringLiteral("-1"), QStringLiteral("-1"),
                       QStringLiteral("DSN=%1;PWD=s3cretword;").arg(lite.Dsn()), true, false);
    ASSERT_TRUE(byString.connected);
    auto s = Window(&byString);
    AddByMessage(*s, QString(), QStringLiteral("customers"));
    const QString secretPath = File("string.qer");
    ASSERT_TRUE(s->SaveAs(secretPath));
    QFile f(secretPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_FALSE(bytes.contains("s3cretword"));
    EXPECT_TRUE(bytes.contains(lite.Dsn().toUtf8()));
}

TEST_F(ErWindowTest, WideDiagramPrintsOnePageATile)
{
    auto w = Window(db.get());
    AddByMessage(*w, QString(), QStringLiteral("customers"));
    AddByMessage(*w, QString(), QStringLiteral("orders"));
    // The second box far to the right and down: three pages across, two down.
    TTableRect *far = w->model.Boxes()[1];
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0.5, 0.5, 0.5, 0.5),
                                      QPageLayout::Inch));
    const QString pdf = File("tiles.pdf");
    printer.setOutputFileName(pdf);
    // 7.5 x 10 printable inches: a right edge of 20 inches needs 3 pages, a bottom of 12 needs 2.
    far->MoveTo(19000, 11000);
    EXPECT_EQ(w->PrintOn(printer), 6);
    EXPECT_GT(QFileInfo(pdf).size(), 0);
}

TEST(ErWindowPgTest, DropReportsEachFailureAndCountsTheRest)
{
    TABRIX_REQUIRE_POSTGRES();
    TestSettingsFile settings;
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
    for (const char *sql :
         {"create schema \"sales dept\"", "create schema \"s.x\"", "create table \"sales dept\".customers (id integer primary key)",
          "create table \"sales dept\".orders (id integer primary key, customer_id integer references \"sales dept\".customers (id))",
          "create table \"sales dept\".\"my table\" (\"my col\" integer primary key)",
          "create table \"s.x\".\"we\"\"ird.na me\" (id integer primary key)"})
        ASSERT_EQ(pg.Exec(QLatin1String(sql)), QString()) << sql;
    TDirectDB db(nullptr, qEnvironmentVariable("TABRIX_PG_USER"), QString(), pg.Dsn(), true, false);
    ASSERT_TRUE(db.connected);
    TfrmERDiagram w(nullptr, nullptr, &db);
    w.tmrMain->stop();
    w.resize(900, 700);
    w.show();
    AddByMessage(w, QStringLiteral("sales dept"), QStringLiteral("customers"));
    AddByMessage(w, QStringLiteral("sales dept"), QStringLiteral("my table"));
    AddByMessage(w, QStringLiteral("s.x"), QStringLiteral("we\"ird.na me"));
    ASSERT_EQ(w.model.Boxes().size(), 3);
    {
        BoxRecorder boxes;
        w.model.MouseDown(w.model.Boxes()[0]->GetCenter(), false);  // customers alone
        w.model.MouseUp(w.model.Boxes()[0]->GetCenter());
        w.model.MouseDown(w.model.Boxes()[1]->GetCenter(), true);   // and "my table"
        w.model.MouseUp(w.model.Boxes()[1]->GetCenter());
        ASSERT_EQ(w.model.Selection().size(), 2);
        boxes.QueueAnswer(0);
        w.DROPTableFromDatabase1->trigger();
        const QList<BoxRequest> asked = boxes.Requests();
        ASSERT_GE(asked.size(), 3);
        EXPECT_TRUE(asked.first().text.startsWith(QStringLiteral("WARNING: This will permanently delete")));
        EXPECT_EQ(asked.last().text, QStringLiteral("1 table(s) successfully deleted"));
        EXPECT_EQ(asked[1].kind, BoxKind::Error);
    }
    ASSERT_EQ(w.model.Boxes().size(), 2);
    EXPECT_EQ(w.model.Boxes()[0]->GetTable()->GetName(), QStringLiteral("customers"));
    EXPECT_TRUE(w.model.Selection().isEmpty());

    // The odd name dropped alone, quoted part by part.
    {
        BoxRecorder boxes;
        w.model.MouseDown(w.model.Boxes()[1]->GetCenter(), false);
        w.model.MouseUp(w.model.Boxes()[1]->GetCenter());
        boxes.QueueAnswer(0);
        w.DROPTableFromDatabase1->trigger();
        EXPECT_EQ(boxes.Requests().last().text, QStringLiteral("1 table(s) successfully deleted"));
    }
    EXPECT_EQ(w.model.Boxes().size(), 1);
    EXPECT_EQ(pg.Exec(QStringLiteral("select 1 from \"s.x\".\"we\"\"ird.na me\"")).isEmpty(), false);
}

}  // namespace
