// The "New Table" designer on a real connection, driven through its controls.
#include "dbaccess/dbtestsupport.h"
#include "boxes.h"
#include "snapshot.h"
#include "userkeys.h"
#include "testenv.h"
#include "app/windowmessage.h"
#include "catalog/dbtable.h"
#include "design/tablenamemessage.h"
#include "design/ui/frmnewtable.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>

#include <Qsci/qsciscintilla.h>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Stands in for a diagram window: keeps every table that message 3031 names.
class TDiagramReceiver : public QObject
{
public:
    QStringList tables;
    bool event(QEvent *e) override
    {
        if (WindowMessageEvent::MessageOf(e) == 3031) {
            const auto *m = reinterpret_cast<const TTableNameMessage *>(static_cast<WindowMessageEvent *>(e)->LParam());
            tables << m->Owner + QStringLiteral("|") + m->Name;
            return true;
        }
        return QObject::event(e);
    }
};

class NewTableWindow : public DriverTest
{
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        db = Open();
        ASSERT_TRUE(db->connected);
        form = std::make_unique<TfrmNewTable>();
        ASSERT_TRUE(form->Prepare(db.get(), nullptr, &diagram));
        form->show();
    }

    // A type of the driver's list whose create parameters match.
    QString typeWhere(const std::function<bool(const TSQLTypeInfo &)> &match) const
    {
        for (const TSQLTypeInfo &t : db->TypeInfoList()) {
            if (match(t) && FindTypeInfo(db->TypeInfoList(), t.typeName) == &t)
                return t.typeName;
        }
        return QString();
    }
    QString LengthType() const { return IsPostgres() ? QStringLiteral("varchar") : QStringLiteral("varchar"); }
    QString DecimalType() const { return QStringLiteral("numeric"); }
    QString IntegerType() const
    {
        return typeWhere([](const TSQLTypeInfo &t) {
            return t.createParams.trimmed().isEmpty() && t.typeName.toLower().startsWith(QStringLiteral("int"));
        });
    }

    void pump()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    void select(int row, int column)
    {
        form->grdMain->setCurrentCell(row, column);
        pump();
    }
    void type(int row, int column, const QString &text)
    {
        auto *item = form->grdMain->item(row, column);
        if (!item)
            form->grdMain->setItem(row, column, item = new QTableWidgetItem);
        item->setText(text);
        pump();
    }
    // Chooses a type for `row` through the type list, as a user does.
    void chooseType(int row, const QString &typeName)
    {
        select(row, ntcDataType);
        ASSERT_TRUE(form->cmbDataTypes->isVisible());
        const int at = form->cmbDataTypes->findText(typeName);
        ASSERT_GE(at, 0) << typeName.toStdString();
        form->cmbDataTypes->setCurrentIndex(at);
        form->cmbDataTypesExit();
        pump();
    }
    QString cell(int row, int column) const
    {
        const auto *item = form->grdMain->item(row, column);
        return item ? item->text() : QString();
    }

    std::unique_ptr<TDirectDB> db;
    std::unique_ptr<TfrmNewTable> form;
    TDiagramReceiver diagram;
};

} // namespace

TEST_P(NewTableWindow, CellsFollowTheTypeAndTheScriptFollowsTheCells)
{
    // The type list is the driver's type names, sorted, each once (PostgreSQL's
    // driver names text, bytea, varchar... once per SQL type they serve).
    QStringList names;
    for (const TSQLTypeInfo &t : db->TypeInfoList())
        names << t.typeName;
    names.sort();
    names.removeDuplicates();
    QStringList listed;
    for (int i = 0; i < form->cmbDataTypes->count(); ++i)
        listed << form->cmbDataTypes->itemText(i);
    EXPECT_EQ(listed, names);
    EXPECT_EQ(form->grdMain->rowCount(), 9); // ten rows with the headings

    form->txtTableName->setText(QStringLiteral("t"));
    type(0, ntcFieldName, QStringLiteral("name"));
    chooseType(0, LengthType());
    EXPECT_EQ(form->grdMain->currentColumn(), int(ntcSize)); // a length type goes to Size
    const TSQLTypeInfo *length = FindTypeInfo(db->TypeInfoList(), LengthType());
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(form->stBar->currentMessage(), QStringLiteral("Max length: ") + QString::number(length->columnSize));

    // Size, Precision and Scale take digits only, typed or pasted.
    form->grdMain->editItem(form->grdMain->item(0, ntcSize) ? form->grdMain->item(0, ntcSize)
                                                            : (form->grdMain->setItem(0, ntcSize, new QTableWidgetItem),
                                                               form->grdMain->item(0, ntcSize)));
    pump();
    auto *editor = form->grdMain->findChild<QLineEdit *>(QStringLiteral("edtDigits"));
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("4a0x"));
    EXPECT_EQ(editor->text(), QStringLiteral("40"));
    QTest::keyClick(editor, Qt::Key_Backspace);
    EXPECT_EQ(editor->text(), QStringLiteral("4"));
    QApplication::clipboard()->setText(QStringLiteral("9z"));
    editor->paste();
    EXPECT_EQ(editor->text(), QStringLiteral("4"));
    QTest::keyClicks(editor, QStringLiteral("0"));
    QTest::keyClick(editor, Qt::Key_Return);
    pump();
    EXPECT_EQ(cell(0, ntcSize), QStringLiteral("40"));

    // An integer's Size cell cannot be entered; a precision type goes to Precision.
    type(1, ntcFieldName, QStringLiteral("n"));
    chooseType(1, IntegerType());
    EXPECT_EQ(form->grdMain->currentColumn(), int(ntcDefault));
    select(1, ntcSize);
    EXPECT_NE(form->grdMain->currentColumn(), int(ntcSize));
    type(2, ntcFieldName, QStringLiteral("amount"));
    chooseType(2, DecimalType());
    // PostgreSQL's numeric takes a precision; SQLite's names no parameters.
    EXPECT_EQ(form->grdMain->currentColumn(),
              int(TypeTakesPrecision(*FindTypeInfo(db->TypeInfoList(), DecimalType())) ? ntcPrecision : ntcDefault));
    type(2, ntcPrecision, QStringLiteral("10"));
    type(2, ntcScale, QStringLiteral("2"));
    // Precision of a row with a Size moves on to its Default.
    select(0, ntcPrecision);
    EXPECT_EQ(form->grdMain->currentColumn(), int(ntcDefault));
    EXPECT_EQ(form->grdMain->currentRow(), 0);
    select(0, ntcFieldName);
    const QString q = db->identifierQuote;
    EXPECT_EQ(form->txtMain->text(),
              QStringLiteral("create table %1t%1(\r\n\t%1name%1\t%2(40),\r\n\t%1n%1\t%3,\r\n\t%1amount%1\t%4(10, 2)\r\n)\r\n")
                  .arg(q, LengthType(), IntegerType(), DecimalType()));
    EXPECT_TRUE(form->ScriptComplete());

    // Any change rebuilds the script at once, with no cell selected: the
    // name as typed (quoted), a default typed into a cell.
    form->txtTableName->selectAll();
    QTest::keyClicks(form->txtTableName, QStringLiteral("Trial Items"));
    pump();
    EXPECT_TRUE(form->txtMain->text().startsWith(QStringLiteral("create table %1Trial Items%1(\r\n").arg(q)))
        << form->txtMain->text().toStdString();
    type(0, ntcDefault, QStringLiteral("it's"));
    EXPECT_TRUE(form->txtMain->text().contains(QStringLiteral("(40) default 'it''s',\r\n")))
        << form->txtMain->text().toStdString();
    type(0, ntcDefault, QString());
    form->txtTableName->selectAll();
    QTest::keyClicks(form->txtTableName, QStringLiteral("t"));
    pump();
    EXPECT_TRUE(SaveWidgetPng(form.get(), testenv::TempRoot() + QStringLiteral("/newtable-three-rows.png")));

    // Copy puts the whole script on the clipboard and the caret back.
    form->txtMain->setCursorPosition(1, 3);
    form->btnCopyToClipboardClick();
    EXPECT_EQ(QApplication::clipboard()->text(), form->txtMain->text());
    int line = 0, index = 0;
    form->txtMain->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(index, 3);
    EXPECT_FALSE(form->txtMain->hasSelectedText());

    // Down on the last row adds one.
    select(form->grdMain->rowCount() - 1, ntcFieldName);
    const int rows = form->grdMain->rowCount();
    QTest::keyClick(form->grdMain, Qt::Key_Down);
    EXPECT_EQ(form->grdMain->rowCount(), rows + 1);

    // "Delete current row" empties it; the rows below leave the script.
    select(1, ntcDefault);
    form->DeleteRow1Click();
    pump();
    for (int c = 0; c < ntcColumnCount; ++c)
        EXPECT_EQ(cell(1, c), QString());
    select(0, ntcFieldName);
    EXPECT_EQ(form->txtMain->text(), QStringLiteral("create table %1t%1(\r\n\t%1name%1\t%2(40)\r\n)\r\n").arg(q, LengthType()));
    // "Delete all rows" starts over with ten rows.
    form->Startover1Click();
    EXPECT_EQ(form->grdMain->rowCount(), 9);
    EXPECT_EQ(cell(0, ntcFieldName), QString());

    // An incomplete script is refused.
    select(0, ntcFieldName);
    EXPECT_FALSE(form->ScriptComplete());
    BoxRecorder boxes;
    form->btnCreateTableClick();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Requests()[0].text,
              QStringLiteral("More information required.\nType at least one column in \"Field Name\", from the first row on."));
    // A blank name is told on the status bar and leaves the editor.
    const QString before = form->txtMain->text();
    form->txtTableName->clear();
    select(0, ntcDefault);
    EXPECT_EQ(form->stBar->currentMessage(), QStringLiteral("Table Name is empty. Cannot proceed"));
    EXPECT_EQ(form->txtMain->text(), before);
}

// A type is typed into its list, completed as it is typed and taken on Enter
// or Tab; a row the user tabs through takes nothing of the row before; what
// keeps Create from running is named with its row and cell.
TEST_P(NewTableWindow, TypedTypesCompleteAndCellsHoldOnlyWhatWasChosen)
{
    const QString longType = IsPostgres() ? QStringLiteral("timestamptz") : QStringLiteral("timestamp");
    ASSERT_GE(form->cmbDataTypes->findText(longType), 0) << longType.toStdString();
    form->txtTableName->setText(QStringLiteral("t"));
    type(0, ntcFieldName, QStringLiteral("at"));
    select(0, ntcDataType);
    ASSERT_TRUE(form->cmbDataTypes->isVisible());
    QLineEdit *typeEdit = form->cmbDataTypes->lineEdit();
    // Each letter goes into the list; nothing is chosen until Enter.
    QTest::keyClicks(typeEdit, longType);
    pump();
    EXPECT_EQ(cell(0, ntcDataType), QString());
    EXPECT_TRUE(form->cmbDataTypes->isVisible());
    QTest::keyClick(typeEdit, Qt::Key_Return);
    pump();
    EXPECT_EQ(cell(0, ntcDataType), longType);
    EXPECT_EQ(cell(0, ntcDefault), QString());
    EXPECT_FALSE(form->cmbDataTypes->isVisible());

    // A beginning is completed, and Tab takes the completion.
    type(1, ntcFieldName, QStringLiteral("b"));
    select(1, ntcDataType);
    QTest::keyClicks(typeEdit, longType.left(6));
    QTest::keyClick(typeEdit, Qt::Key_Tab);
    pump();
    EXPECT_EQ(cell(1, ntcDataType), longType);

    // Null of row 1: typed in full, taken on Enter.
    select(1, ntcNull);
    ASSERT_TRUE(form->cmbNull->isVisible());
    QTest::keyClicks(form->cmbNull->lineEdit(), QStringLiteral("not null"));
    QTest::keyClick(form->cmbNull->lineEdit(), Qt::Key_Return);
    pump();
    EXPECT_EQ(cell(1, ntcNull), QStringLiteral("not null"));

    // Row 2 tabbed through: its type and Null stay empty.
    type(2, ntcFieldName, QStringLiteral("c"));
    select(2, ntcDataType);
    EXPECT_EQ(form->cmbDataTypes->currentText(), QString());
    QTest::keyClick(typeEdit, Qt::Key_Tab);
    pump();
    EXPECT_EQ(cell(2, ntcDataType), QString());
    select(2, ntcNull);
    EXPECT_EQ(form->cmbNull->currentText(), QString());
    QTest::keyClick(form->cmbNull->lineEdit(), Qt::Key_Tab);
    pump();
    EXPECT_EQ(cell(2, ntcNull), QString());

    BoxRecorder boxes;
    form->btnCreateTableClick();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Requests()[0].text, QStringLiteral("More information required.\nRow 3 (c) has no \"Data Type\"."));
}

TEST_P(NewTableWindow, CreatesTheTableAndTellsTheDiagram)
{
    form->txtTableName->setText(QStringLiteral("\"my table\""));
    type(0, ntcFieldName, QStringLiteral("id a"));
    chooseType(0, IntegerType());
    type(0, ntcNull, QStringLiteral("not null"));
    type(1, ntcFieldName, QStringLiteral("Größe"));
    chooseType(1, LengthType());
    type(1, ntcSize, QStringLiteral("40"));
    type(1, ntcDefault, QStringLiteral("x"));
    type(2, ntcFieldName, QStringLiteral("amount"));
    chooseType(2, DecimalType());
    type(2, ntcPrecision, QStringLiteral("10"));
    type(2, ntcScale, QStringLiteral("2"));
    select(3, ntcFieldName);
    ASSERT_TRUE(form->ScriptComplete()) << form->txtMain->text().toStdString();
    const QString script = form->txtMain->text();
    {
        BoxRecorder boxes;
        form->btnCreateTableClick();
        ASSERT_EQ(boxes.Count(), 1) << boxes.Requests()[0].text.toStdString();
        EXPECT_EQ(boxes.Requests()[0].text, QStringLiteral("Table successfully created"));
    }
    EXPECT_TRUE(form->TableCreated());
    EXPECT_EQ(form->txtTableName->text(), QString());
    EXPECT_EQ(form->txtMain->text(), QString());
    EXPECT_EQ(cell(0, ntcFieldName), QString());
    EXPECT_EQ(diagram.tables, QStringList{(IsPostgres() ? QStringLiteral("public") : QString()) + QStringLiteral("|my table")});

    // The catalog has the columns as designed.
    TDBTable table(db.get());
    table.Open(nullptr, QString(), QStringLiteral("my table"), true);
    ASSERT_TRUE(table.IsFound());
    const TDBFields *id = table.FindField(QStringLiteral("id a"), true);
    const TDBFields *size = table.FindField(QStringLiteral("Größe"), true);
    const TDBFields *amount = table.FindField(QStringLiteral("amount"), true);
    ASSERT_TRUE(id && size && amount);
    EXPECT_FALSE(id->nullable);
    EXPECT_EQ(size->fSize, 40);
    EXPECT_TRUE(size->defaultValue.contains(QStringLiteral("x"))) << size->defaultValue.toStdString();
    if (IsPostgres()) { // SQLite's driver reports no precision for its numeric
        EXPECT_EQ(amount->fSize, 10);
        EXPECT_EQ(amount->ibScale, 2);
    }

    // The same script again: one box per driver error, the grid kept.
    form->txtTableName->setText(QStringLiteral("\"my table\""));
    type(0, ntcFieldName, QStringLiteral("id a"));
    chooseType(0, IntegerType());
    select(1, ntcFieldName);
    form->txtMain->setText(script);
    BoxRecorder boxes;
    form->btnCreateTableClick();
    EXPECT_GE(boxes.Count(), 1);
    for (const BoxRequest &r : boxes.Requests())
        EXPECT_EQ(r.kind, BoxKind::Error);
    EXPECT_EQ(cell(0, ntcFieldName), QStringLiteral("id a"));
    EXPECT_EQ(diagram.tables.size(), 1);

    if (IsPostgres()) {
        // A name typed without quotes is quoted as typed; one typed with
        // quotes is written as typed.
        ASSERT_EQ(Exec(QStringLiteral("create schema \"sales dept\"")), QString());
        for (const QString &name : {QStringLiteral("NewOrders"), QStringLiteral("\"sales dept\".t2")}) {
            form->txtTableName->setText(name);
            type(0, ntcFieldName, QStringLiteral("id"));
            chooseType(0, IntegerType());
            select(1, ntcFieldName);
            BoxRecorder ok;
            form->btnCreateTableClick();
            EXPECT_EQ(ok.Count(), 1);
        }
        EXPECT_EQ(diagram.tables, QStringList({QStringLiteral("public|my table"), QStringLiteral("public|NewOrders"),
                                               QStringLiteral("sales dept|t2")}));
    }
}

TEST_P(NewTableWindow, ABusyConnectionIsRefused)
{
    TfrmNewTable second;
    TConnectionBusyHold hold(db.get());
    BoxRecorder boxes;
    EXPECT_FALSE(second.Execute(db.get(), nullptr, nullptr));
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Requests()[0].text, TDirectDB::BusyText());
}

// Driven as a user drives it: a name typed, a field typed into the grid and
// Tab to the type list. Esc closes the list and stays in the designer; the
// next Esc and the close button ask before the design is lost.
TEST_P(NewTableWindow, EscClosesTheOpenListFirstAndAsksBeforeTheDesignIsLost)
{
    BoxRecorder boxes;
    InstallWizardKeys();
    uitest::ShowActive(form.get());
    uitest::Click(form->txtTableName);
    uitest::Type(QStringLiteral("lost"));
    uitest::Click(form->grdMain->viewport(),
                  form->grdMain->visualRect(form->grdMain->model()->index(0, ntcFieldName)).center());
    uitest::Type(QStringLiteral("id"));
    uitest::Key(Qt::Key_Tab);
    ASSERT_TRUE(form->cmbDataTypes->isVisible());
    EXPECT_EQ(cell(0, ntcFieldName), QStringLiteral("id"));

    uitest::Key(Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->cmbDataTypes->isVisible());
    EXPECT_EQ(boxes.Count(), 0);

    boxes.QueueAnswer(1); // No
    uitest::Key(Qt::Key_Escape);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Requests().last().text, QStringLiteral("Close this window? What you have entered will be lost."));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->txtTableName->text(), QStringLiteral("lost"));
    EXPECT_EQ(cell(0, ntcFieldName), QStringLiteral("id"));

    boxes.QueueAnswer(1);
    uitest::PressCloseButton(form.get());
    EXPECT_EQ(boxes.Count(), 2);
    EXPECT_TRUE(form->isVisible());
    boxes.QueueAnswer(0); // Yes
    uitest::Key(Qt::Key_Escape);
    EXPECT_EQ(boxes.Count(), 3);
    EXPECT_FALSE(form->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Drivers, NewTableWindow, ::testing::Values(TestDriver::Sqlite, TestDriver::Postgres),
                         DriverName);
