// The design dialogs where a user builds something keep it from a stray Esc
// or close button: driven with keys and clicks where the focus is.
#include "boxes.h"
#include "odbcfixture.h"
#include "userkeys.h"
#include "catalog/dbplugin.h"
#include "catalog/plugincollection.h"
#include "catalog/dbtable.h"
#include "catalog/dbtablecollection.h"
#include "dbaccess/directdb.h"
#include "design/ui/frmdbsearchwiz.h"
#include "design/ui/frmnewrelationship.h"
#include "design/ui/frmscriptingwizard.h"

#include <QComboBox>
#include <QListWidget>


namespace {

const QString kPlugins = QStringLiteral(TABRIX_TEST_SOURCE_DIR "/plugins");

// Picks the next entry of a list: a click on it, Down, Enter, as the keyboard does.
void PickNext(QComboBox *list)
{
    list->setFocus(Qt::MouseFocusReason);
    uitest::Key(Qt::Key_Down);
}

// Ticks off the first entry of a list of ticks with a click and Space.
void Untick(QListWidget *list)
{
    ASSERT_GT(list->count(), 0);
    uitest::Click(list->viewport(), list->visualItemRect(list->item(0)).center());
    uitest::Key(Qt::Key_Space);
}

class DesignDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *sql : {"create table customers (id integer primary key, name text)",
                                "create table orders (id integer primary key, customer_id integer)"})
            ASSERT_EQ(lite.Exec(QLatin1String(sql)), QString()) << sql;
        db = std::make_unique<TDirectDB>(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
        ASSERT_TRUE(db->connected);
        ASSERT_TRUE(db->getListOfTables3(4, QString(), &tables, QString(), QString()));
        plugin = plugins.FindByDBMSName(db->GetDBMSName());
    }

    FreshSqliteDb lite;
    std::unique_ptr<TDirectDB> db;
    TDBTableCollection tables;
    TDBProcCollection procedures;
    TDBPluginCollection plugins{kPlugins};
    TDBPlugin *plugin = nullptr;
    BoxRecorder boxes;
};

} // namespace

TEST_F(DesignDialogs, EscAndTheCloseButtonAskOnceSomethingWasEntered)
{
    struct Case {
        const char *name;
        std::function<QDialog *()> make;
        std::function<void(QDialog *)> enter;
    };
    const Case cases[] = {
        {"new relationship",
         [&] {
             auto *w = new TfrmNewRelationship(nullptr);
             w->Prepare(&tables, db.get(), tables.FindByName(QStringLiteral("orders"), false));
             return w;
         },
         [](QDialog *d) { PickNext(d->findChild<QComboBox *>(QStringLiteral("cmbSecTables"))); }},
        {"DDL scripting wizard",
         [&] {
             auto *w = new TfrmScriptingWizard(nullptr);
             w->Open(db.get(), plugin, &tables, &procedures);
             return w;
         },
         [](QDialog *d) { Untick(d->findChild<QListWidget *>(QStringLiteral("lstObjects"))); }},
        {"database search",
         [&] {
             auto *w = new TfrmDBSearchWiz(nullptr);
             w->Execute(db.get(), plugin, 0);
             return w;
         },
         [](QDialog *d) { uitest::TypeIntoFirstTextBox(d); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uitest::ExpectAsksBeforeDiscarding(c.make, c.enter, boxes);
    }
}
