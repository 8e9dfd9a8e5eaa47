// The CREATE TABLE script of the "New Table" designer, built against the type
// lists the SQLite3 and PostgreSQL drivers report.
#include "dbaccess/dbtestsupport.h"
#include "debuglogcapture.h"
#include "design/newtablescript.h"

#include <sqlext.h>

#include <ostream>

// Feeds designer rows to BuildNewTableScript and checks the script twice over: one test compares
// it line by line, the next executes it and reads the inserted defaults back. Both pick their
// types from the connected driver's list by property through firstType, because type names differ
// between drivers. The plain test at the end needs no database and covers type lookup and the
// splitting of typed table names. PrintTo lets googletest show a QString as text; it stands
// outside the unnamed namespace so that lookup by argument type finds it.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// The first type of the list whose create parameters match: a length type,
// a precision-and-scale type, and one that takes neither.
const TSQLTypeInfo *firstType(const QList<TSQLTypeInfo> &types, const std::function<bool(const TSQLTypeInfo &)> &match)
{
    for (const TSQLTypeInfo &t : types) {
        // A driver may list one name several times, and a lookup by name gives the first entry. A
        // match further down is passed over, since the script builder, given only the name, would
        // work with the other entry. The returned pointer leads into the list, which must outlive
        // it.
        if (match(t) && FindTypeInfo(types, t.typeName) == &t)
            return &t;
    }
    return nullptr;
}

// The order of the arguments is that of the fields in TNewTableRow, which is filled by position.
// An empty string stands for a cell left blank.
TNewTableRow row(const QString &field, const QString &type, const QString &size = QString(),
                 const QString &precision = QString(), const QString &scale = QString(),
                 const QString &defaultValue = QString(), const QString &null = QString())
{
    return TNewTableRow{field, type, size, precision, scale, defaultValue, null};
}

// Adds nothing to DriverTest; it gives these tests a suite name of their own to instantiate over
// the drivers.
class NewTableScriptDb : public DriverTest
{
};

} // namespace

TEST_P(NewTableScriptDb, ScriptCasesAgainstTheDriversTypes)
{
    const auto db = Open();
    ASSERT_TRUE(db->connected);
    // A reference into db, as are the type pointers taken from it, so db has to live to the end of
    // the test.
    const QList<TSQLTypeInfo> &types = db->TypeInfoList();
    ASSERT_FALSE(types.isEmpty());
    const TSQLTypeInfo *text = firstType(types, [](const TSQLTypeInfo &t) {
        return TypeTakesLength(t) && t.literalPrefix == QLatin1String("'");
    });
    // May be null, which is why the ASSERT below leaves it out and D falls back to the plain type.
    const TSQLTypeInfo *decimal = firstType(types, [](const TSQLTypeInfo &t) {
        return !TypeTakesLength(t) && t.createParams.toLower().contains(QStringLiteral("scale"));
    });
    const TSQLTypeInfo *plain = firstType(types, [](const TSQLTypeInfo &t) {
        return t.createParams.trimmed().isEmpty() && t.literalPrefix.trimmed().isEmpty()
               && (t.sqlType == SQL_INTEGER || t.sqlType == SQL_SMALLINT);
    });
    ASSERT_TRUE(text && plain);
    // SQLite's driver names no type with a precision and scale: "(10, 2)"
    // then comes from a type without create parameters.
    const QString T = text->typeName, D = decimal ? decimal->typeName : plain->typeName, P = plain->typeName;
    // quote is the connection's own quoting, which also deals with quotes inside a name; q is the
    // bare quote character, enough for the simple names in the expected lines.
    const auto quote = [&db](const QString &name) { return db->QuoteIdentifier(name); };
    const QString q = db->identifierQuote;

    // The cases fix how a cell becomes text. A precision without a scale is dropped, while 10 and
    // 2 give "(10, 2)". A default for a type with a quote prefix is quoted and its inner quotes
    // doubled, so it's becomes 'it''s'. Text already in quotes, calls such as now(), keywords such
    // as NULL and bracketed expressions stay as typed. A null choice of one blank adds nothing.
    const struct Case {
        const char *what;
        QString name;
        // Rows count up to the first one without a field name: a, unnamed, c gives a table with
        // column a alone.
        QList<TNewTableRow> rows;
        QStringList lines; // empty: not built
        // Separate from the outcome: with an unnamed first row the script is still Built, but it
        // has no column and is not complete.
        bool complete;
    } cases[] = {
        {"two columns", QStringLiteral("t"), {row("a", P), row("b", T, "40")},
         {"create table " + q + "t" + q + "(", "\t" + q + "a" + q + "\t" + P + ",", "\t" + q + "b" + q + "\t" + T + "(40)", ")"}, true},
        {"precision and scale", QStringLiteral("t"), {row("a", D, "", "10", "2")},
         {"create table " + q + "t" + q + "(", "\t" + q + "a" + q + "\t" + D + "(10, 2)", ")"}, true},
        {"precision alone", QStringLiteral("t"), {row("a", D, "", "10")},
         {"create table " + q + "t" + q + "(", "\t" + q + "a" + q + "\t" + D, ")"}, true},
        {"quoted default", QStringLiteral("t"), {row("a", T, "5", "", "", "abc")},
         {"create table " + q + "t" + q + "(", "\t" + q + "a" + q + "\t" + T + "(5) default 'abc'", ")"}, true},
        {"default holding the quote", QStringLiteral("t"), {row("a", T, "5", "", "", "'x'")},
         {"create table " + q + "t" + q + "(", "\t" + q + "a" + q + "\t" + T + "(5) default 'x'", ")"}, true},
        {"default without prefix", QStringLiteral("t"), {row("a", P, "", "", "", "7")},
         {"create table " + q + "t" + q + "(", "\t" + q + "a" + q + "\t" + P + " default 7", ")"}, true},
        {"null choices", QStringLiteral("t"), {row("a", P, "", "", "", "", " "), row("b", P, "", "", "", "", "not null")},
         {"create table " + q + "t" + q + "(", "\t" + q + "a" + q + "\t" + P + ",", "\t" + q + "b" + q + "\t" + P + " not null", ")"}, true},
        {"first row unnamed", QStringLiteral("x"), {row("", P), row("b", P)}, {"create table " + q + "x" + q + "(", ")"}, false},
        {"rows after an unnamed one", QStringLiteral("x"), {row("a", P), row("", ""), row("c", P)},
         {"create table " + q + "x" + q + "(", "\t" + q + "a" + q + "\t" + P, ")"}, true},
        {"default written as typed or quoted", QStringLiteral("t"),
         {row("a", T, "9", "", "", "it's"), row("b", T, "9", "", "", "now()"), row("c", P, "", "", "", "-1.5"),
          row("d", P, "", "", "", "nextval('s')"), row("e", T, "9", "", "", "CURRENT_TIMESTAMP"),
          row("f", T, "9", "", "", "NULL"), row("g", T, "9", "", "", "'a''b'"), row("h", T, "9", "", "", "(1 + 2)"),
          row("i", T, "9", "", "", "x'); drop table t; --")},
         {"create table " + q + "t" + q + "(", "\t" + q + "a" + q + "\t" + T + "(9) default 'it''s',",
          "\t" + q + "b" + q + "\t" + T + "(9) default now(),", "\t" + q + "c" + q + "\t" + P + " default -1.5,",
          "\t" + q + "d" + q + "\t" + P + " default nextval('s'),",
          "\t" + q + "e" + q + "\t" + T + "(9) default CURRENT_TIMESTAMP,",
          "\t" + q + "f" + q + "\t" + T + "(9) default NULL,", "\t" + q + "g" + q + "\t" + T + "(9) default 'a''b',",
          "\t" + q + "h" + q + "\t" + T + "(9) default (1 + 2),",
          "\t" + q + "i" + q + "\t" + T + "(9) default 'x''); drop table t; --'", ")"},
         true},
        {"table name with blanks and quotes", QStringLiteral("lite \"T\""), {row("a", P)},
         {"create table " + quote(QStringLiteral("lite \"T\"")) + "(", "\t" + q + "a" + q + "\t" + P, ")"}, true},
        {"table name typed quoted", q + "Trial Items" + q, {row("a", P)},
         {"create table " + q + "Trial Items" + q + "(", "\t" + q + "a" + q + "\t" + P, ")"}, true},
        {"names quoted", QStringLiteral("x"), {row("order id", P), row("a\"b", P)},
         {"create table " + q + "x" + q + "(", "\t" + q + "order id" + q + "\t" + P + ",",
          "\t" + (q == QLatin1String("\"") ? QStringLiteral("\"a\"\"b\"") : q + "a\"b" + q) + "\t" + P, ")"},
         true},
    };
    for (const Case &c : cases) {
        const TNewTableScript s = BuildNewTableScript(c.name, c.rows, types, quote, q);
        EXPECT_EQ(s.outcome, TNewTableScript::Outcome::Built) << c.what;
        EXPECT_EQ(s.lines, c.lines) << c.what;
        EXPECT_EQ(s.complete, c.complete) << c.what;
        // Lines are joined with CR LF, and the last one ends with it too.
        EXPECT_EQ(s.Text(), c.lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")) << c.what;
    }

    // Blank name: a status text, not complete, nothing to write.
    TNewTableScript s = BuildNewTableScript(QStringLiteral(" \t"), {row("a", P)}, types, quote, q);
    EXPECT_EQ(s.outcome, TNewTableScript::Outcome::NameEmpty);
    EXPECT_EQ(s.statusText, QStringLiteral("Table Name is empty. Cannot proceed"));
    EXPECT_FALSE(s.complete);
    // A named row without a type: incomplete.
    s = BuildNewTableScript(QStringLiteral("t"), {row("a", P), row("b", " ")}, types, quote, q);
    EXPECT_EQ(s.outcome, TNewTableScript::Outcome::MissingType);
    EXPECT_FALSE(s.complete);
    // An unknown type (names compare with letter case) goes to the debug log.
    DebugLogCapture log;
    // Flips the letter case of a known type, for example integer to INTEGER, so that only the case
    // differs. The log capture has to exist before this call to see the message.
    s = BuildNewTableScript(QStringLiteral("t"), {row("a", P.toUpper() == P ? P.toLower() : P.toUpper())}, types, quote, q);
    EXPECT_EQ(s.outcome, TNewTableScript::Outcome::UnknownType);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("GetDataTypeStruct returned null")));
}

TEST_P(NewTableScriptDb, ScriptsForNamesAndDefaultsCreateWhatTheyShow)
{
    const auto db = Open();
    ASSERT_TRUE(db->connected);
    const QList<TSQLTypeInfo> &types = db->TypeInfoList();
    const TSQLTypeInfo *text = firstType(types, [](const TSQLTypeInfo &t) {
        return TypeTakesLength(t) && t.literalPrefix == QLatin1String("'") && t.sqlType == SQL_VARCHAR;
    });
    const TSQLTypeInfo *number = firstType(types, [](const TSQLTypeInfo &t) {
        return t.createParams.trimmed().isEmpty() && t.sqlType == SQL_INTEGER;
    });
    ASSERT_TRUE(text && number);
    // SQLite has no now() to use as a bare default, so it gets its keyword, here in lower case
    // where the cases above use capitals.
    const QString stamp = IsPostgres() ? QStringLiteral("now()") : QStringLiteral("current_timestamp");
    const auto quote = [&db](const QString &name) { return db->QuoteIdentifier(name); };
    for (const QString &name : {QStringLiteral("Trial Items"), QStringLiteral("lite \"T\"")}) {
        const TNewTableScript s = BuildNewTableScript(
            name,
            {row("id", number->typeName, "", "", "", "7"), row("note", text->typeName, "20", "", "", "it's"),
             row("made", text->typeName, "40", "", "", stamp)},
            types, quote, db->identifierQuote);
        ASSERT_TRUE(s.complete) << name.toStdString();
        ASSERT_TRUE(db->ExecDirect(s.Text())) << s.Text().toStdString() << db->GetErrorListText(true).toStdString();
        const QString table = quote(name);
        // Only id is given, so note and made take their defaults, and the given 1 overrides the
        // default 7.
        ASSERT_EQ(Exec(QStringLiteral("insert into ") + table + QStringLiteral(" (id) values (1)")), QString());
        // The quote doubled in the script must come back as a single one.
        EXPECT_EQ(Scalar(QStringLiteral("select note from ") + table), QStringLiteral("it's")) << name.toStdString();
        // The table is new and holds the one inserted row, so a count of 1 means that this row
        // passed both conditions.
        EXPECT_EQ(Scalar(QStringLiteral("select count(*) from ") + table + QStringLiteral(" where made <> 'now()' and ")
                         + QStringLiteral("made is not null")),
                  QStringLiteral("1"))
            << "the time of the insert, not a text";
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, NewTableScriptDb, AllTestDrivers(),
                         DriverName);

TEST(NewTableScript, FirstTypeOfANameWinsAndTypedNamesSplit)
{
    TSQLTypeInfo a, b;
    // Both entries share a name and differ only in their create parameters. The list holds copies
    // of a and b, so the entry found is told apart by "length" and not by its address.
    a.typeName = b.typeName = QStringLiteral("text");
    a.createParams = QStringLiteral("length");
    QList<TSQLTypeInfo> types{a, b};
    ASSERT_NE(FindTypeInfo(types, QStringLiteral("text")), nullptr);
    EXPECT_EQ(FindTypeInfo(types, QStringLiteral("text"))->createParams, QStringLiteral("length"));
    EXPECT_EQ(FindTypeInfo(types, QStringLiteral("TEXT")), nullptr);

    // Folding changes only unquoted parts: NewOrders becomes neworders under SQL_IC_LOWER, while a
    // quoted part keeps its case, loses its outer quotes and has doubled quotes reduced to one. A
    // dot inside quotes does not split. Without schema support no dot does, so main.Orders stays
    // whole as the name.
    const struct {
        const char *typed;
        bool schema;
        quint16 folding;
        const char *owner, *name;
    } names[] = {
        {"NewOrders", true, SQL_IC_LOWER, "", "neworders"},
        {"\"sales dept\".t2", true, SQL_IC_LOWER, "sales dept", "t2"},
        {"\"my table\"", true, SQL_IC_LOWER, "", "my table"},
        {"\"a.b\".\"C\"\"d\"", true, SQL_IC_LOWER, "a.b", "C\"d"},
        {"Sales.Orders", true, SQL_IC_UPPER, "SALES", "ORDERS"},
        {"Sales.Orders", true, SQL_IC_MIXED, "Sales", "Orders"},
        {"main.Orders", false, SQL_IC_MIXED, "", "main.Orders"},
    };
    for (const auto &c : names) {
        QString owner, name;
        SplitTypedTableName(QString::fromUtf8(c.typed), c.schema, c.folding, QStringLiteral("\""), &owner, &name);
        EXPECT_EQ(owner, QString::fromUtf8(c.owner)) << c.typed;
        EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.typed;
    }
}
