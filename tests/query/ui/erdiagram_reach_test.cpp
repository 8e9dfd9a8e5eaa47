// The E/R diagram as a user reaches it on PostgreSQL: Tools > "Draw E/R
// Diagram" of the main window opens the diagram modal over the query window
// and, half a second later, the table picker on the owner last chosen for
// the data source with "Add All"; while a query run holds the connection the
// entry refuses. The catalog's pop-ups open the same diagram.
#include "query/ui/querywindow_support.h"

#include "app/ui/mainmenu.h"
#include "browser/ui/catalogtab.h"
#include "dbaccess/directdb.h"
#include "design/ui/frmerdiagram.h"
#include "design/ui/frmnewtable.h"
#include "design/ui/frmpicktables.h"
#include "query/querytools.h"
#include "query/ui/designtools.h"
#include "uiwait.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QLineEdit>
#include <QToolButton>

using namespace querytest;
using uitest::Child;

namespace {

class ErDiagramReach : public MainFormWindowTest
{
protected:
    void Prepare() override
    {
        TABRIX_REQUIRE_POSTGRES();
        ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
        for (const char *sql : {"create schema \"sales dept\"", "create table \"sales dept\".customers (id integer primary key)",
                                "create table \"sales dept\".orders (id integer primary key, customer_id integer references "
                                "\"sales dept\".customers (id))",
                                "create table elsewhere (x integer)"})
            ASSERT_EQ(pg.Exec(QLatin1String(sql)), QString()) << sql;
        InstallDesignTools();
    }
    QString Connection() override { return pg.ConnectionString(); }

    FreshPostgresDb pg;
};

} // namespace

TEST_F(ErDiagramReach, MenuEntryOpensTheDiagramAndThePickerHalfASecondLater)
{
    TDirectDB *connection = window->GetConnection();
    ASSERT_TRUE(connection);
    WriteSetting(QStringLiteral("U_") + connection->GetDataSourceDisplayName(0), QStringLiteral("sales dept"),
                 QStringLiteral("Tabrix_Configuration_Section"));
    QAction *entry = Entry("DrawERDiagram1");
    ASSERT_TRUE(entry);
    ASSERT_TRUE(entry->isEnabled());

    QElapsedTimer clock;
    qint64 pickerAfter = -1;
    bool modal = false, addAllShown = false;
    QString owner;
    QStringList listed;
    qsizetype added = -1, relations = -1;
    uitest::WhenVisible(QStringLiteral("frmPickTables"), [&](QWidget *picker) {
        pickerAfter = clock.elapsed();
        auto *diagram = qobject_cast<TfrmERDiagram *>(uitest::FindVisibleWindow(QStringLiteral("frmERDiagram")));
        EXPECT_TRUE(diagram);
        modal = diagram && diagram->isModal() && diagram->parentWidget() == window;
        owner = Child<QComboBox>(picker, "cmbUsers")->currentText();
        addAllShown = Child<QPushButton>(picker, "btnAddAll")->isVisible();
        listed = static_cast<TfrmPickTables *>(picker)->ListedNames();
        Child<QPushButton>(picker, "btnAddAll")->click();
        if (diagram) {
            added = diagram->model.Boxes().size();
            relations = diagram->model.Relations().size();
            QTimer::singleShot(0, diagram, [diagram] { diagram->btnExit->click(); });
        }
        Child<QPushButton>(picker, "btnClose")->click();
    });
    // Closing the diagram of two new tables asks whether to save it: No.
    boxes.QueueAnswer(1);
    clock.start();
    entry->trigger();
    EXPECT_GE(pickerAfter, 500);
    EXPECT_TRUE(modal);
    EXPECT_EQ(owner, QStringLiteral("sales dept"));
    EXPECT_TRUE(addAllShown);
    listed.sort();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("sales dept.customers"), QStringLiteral("sales dept.orders")}));
    EXPECT_EQ(added, 2);
    EXPECT_EQ(relations, 1);
    EXPECT_EQ(uitest::FindVisibleWindow(QStringLiteral("frmERDiagram")), nullptr);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Requests()[0].text, QStringLiteral("The diagram has changed. Would you like to save it before closing?"));

    // While a run holds the connection the entry opens nothing.
    {
        const TConnectionBusyHold hold(connection);
        entry->trigger();
    }
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.Requests()[1].text, TDirectDB::BusyText());
}

// The catalog grid's pop-up and the "Admin Tasks" menu open the same diagram.
TEST_F(ErDiagramReach, CatalogPopupsOpenTheDiagram)
{
    TCatalogTab *catalog = window->CatalogTab();
    ASSERT_TRUE(catalog);
    catalog->ppmAdditionalTasksPopup();
    catalog->ppmAdminTaskPopup();
    for (QAction *entry : {catalog->CatalogAction(QStringLiteral("DrawERDiagram2")),
                           catalog->AdminTaskAction(QStringLiteral("DrawERDiagram3"))}) {
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->text(), QStringLiteral("Draw E/R Diagram..."));
        ASSERT_TRUE(entry->isEnabled());
        bool opened = false;
        uitest::WhenVisible(QStringLiteral("frmERDiagram"), [&](QWidget *w) {
            auto *diagram = static_cast<TfrmERDiagram *>(w);
            diagram->tmrMain->stop();
            opened = diagram->Connection() == window->GetConnection();
            diagram->btnExit->click();
        });
        entry->trigger();
        EXPECT_TRUE(opened) << entry->objectName().toStdString();
    }
    EXPECT_EQ(boxes.Count(), 0);
}

// A table created from the diagram ("Create New Table...") is in the query
// window's catalog once the diagram closes, without a refresh by hand.
TEST_F(ErDiagramReach, ATableCreatedFromTheDiagramReachesTheCatalog)
{
    ASSERT_EQ(window->CatalogTab()->TableList.FindByName(QStringLiteral("from_diagram"), false), nullptr);
    boxes.QueueAnswer(0); // "Table successfully created"
    boxes.QueueAnswer(1); // No: the diagram is not saved
    uitest::WhenVisible(QStringLiteral("frmERDiagram"), [&](QWidget *w) {
        auto *diagram = static_cast<TfrmERDiagram *>(w);
        diagram->tmrMain->stop();
        uitest::WhenVisible(QStringLiteral("frmNewTable"), [](QWidget *d) {
            auto *designer = static_cast<TfrmNewTable *>(d);
            designer->txtTableName->setText(QStringLiteral("from_diagram"));
            designer->grdMain->setItem(0, ntcFieldName, new QTableWidgetItem(QStringLiteral("id")));
            designer->grdMain->setCurrentCell(0, ntcDataType);
            designer->cmbDataTypes->setCurrentIndex(designer->cmbDataTypes->findText(QStringLiteral("int4")));
            designer->cmbDataTypesExit();
            designer->grdMain->setCurrentCell(1, ntcFieldName);
            designer->btnCreateTableClick();
            designer->close();
        });
        diagram->CreateNewTable1->trigger();
        EXPECT_TRUE(diagram->tablesCreated);
        diagram->btnExit->click();
    });
    Entry("DrawERDiagram1")->trigger();
    EXPECT_NE(window->CatalogTab()->TableList.FindByName(QStringLiteral("from_diagram"), false), nullptr);
}
