// The CREATE TABLE script of the "New Table" designer, built against the type
// lists the SQLite3 and PostgreSQL drivers report.
#include "dbaccess/dbtestsupport.h"
#include "debuglogcapture.h"
#include "design/newtablescript.h"

#include <sqlext.h>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// The first type of the list whose create parameters match: a length type,
// a precision-and-scale type, and one that takes neither.
const TSQLTypeInfo *firstType(const QList<TSQLTypeInfo> &types, const std::function<bool(const TSQLTypeInfo &)> &match)
{
    for (const TSQLTypeInfo &t : types) {
        if (match(t) && FindTypeInfo(types, t.typeName) == &t)
            return &t;
    }
    return nullptr;
}

TNewTableRow row(const QString &field, const QString &type, const QString &size = QString(),
                 const QString &precision = QString(), const QString &scale = QString(),
                 const QString &defaultValue = QString(), const QString &null = QString())
{
    return TNewTableRow{field, type, size, precision, scale, defaultValue, null};
}

class NewTableScriptDb : public DriverTest
{
};

} // namespace

TEST_P(NewTableScriptDb, ScriptCasesAgainstTheDriversTypes)
{
    const auto db = Open();
    ASSERT_TRUE(db->connected);
    const QList<TSQLTypeInfo> &types = db->TypeInfoList();
    ASSERT_FALSE(types.isEmpty());
    const TSQLTypeInfo *text = firstType(types, [](const TSQLTypeInfo &t) {
        return TypeTakesLength(t) && t.literalPrefix == QLatin1String("'");
    });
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
    const auto quote = [&db](const QString &name) { return db->QuoteIdentifier(name); };
    const QString q = db->identifierQuote;

    const struct Case {
        const char *what;
        QString name;
        QList<TNewTableRow> rows;
        QStringList lines; // empty: not built
        bool complete;
    } cases[] = {
        {"two columns", QStringLiteral("t"), {row("a", P), row("b", T, "40")},
         {"create table t(", "\t" + q + "a" + q + "\t" + P + ",", "\t" + q + "b" + q + "\t" + T + "(40)", ")"}, true},
        {"precision and scale", QStringLiteral("t"), {row("a", D, "", "10", "2")},
         {"create table t(", "\t" + q + "a" + q + "\t" + D + "(10, 2)", ")"}, true},
        {"precision alone", QStringLiteral("t"), {row("a", D, "", "10")},
         {"create table t(", "\t" + q + "a" + q + "\t" + D, ")"}, true},
        {"quoted default", QStringLiteral("t"), {row("a", T, "5", "", "", "abc")},
         {"create table t(", "\t" + q + "a" + q + "\t" + T + "(5) default 'abc'", ")"}, true},
        {"default holding the quote", QStringLiteral("t"), {row("a", T, "5", "", "", "'x'")},
         {"create table t(", "\t" + q + "a" + q + "\t" + T + "(5) default 'x'", ")"}, true},
        {"default without prefix", QStringLiteral("t"), {row("a", P, "", "", "", "7")},
         {"create table t(", "\t" + q + "a" + q + "\t" + P + " default 7", ")"}, true},
        {"null choices", QStringLiteral("t"), {row("a", P, "", "", "", "", " "), row("b", P, "", "", "", "", "not null")},
         {"create table t(", "\t" + q + "a" + q + "\t" + P + ",", "\t" + q + "b" + q + "\t" + P + " not null", ")"}, true},
        {"first row unnamed", QStringLiteral("x"), {row("", P), row("b", P)}, {"create table x(", ")"}, false},
        {"rows after an unnamed one", QStringLiteral("x"), {row("a", P), row("", ""), row("c", P)},
         {"create table x(", "\t" + q + "a" + q + "\t" + P, ")"}, true},
        {"names quoted", QStringLiteral("x"), {row("order id", P), row("a\"b", P)},
         {"create table x(", "\t" + q + "order id" + q + "\t" + P + ",",
          "\t" + (q == QLatin1String("\"") ? QStringLiteral("\"a\"\"b\"") : q + "a\"b" + q) + "\t" + P, ")"},
         true},
    };
    for (const Case &c : cases) {
        const TNewTableScript s = BuildNewTableScript(c.name, c.rows, types, quote);
        EXPECT_EQ(s.outcome, TNewTableScript::Outcome::Built) << c.what;
        EXPECT_EQ(s.lines, c.lines) << c.what;
        EXPECT_EQ(s.complete, c.complete) << c.what;
        EXPECT_EQ(s.Text(), c.lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")) << c.what;
    }

    // Blank name: a status text, not complete, nothing to write.
    TNewTableScript s = BuildNewTableScript(QStringLiteral(" \t"), {row("a", P)}, types, quote);
    EXPECT_EQ(s.outcome, TNewTableScript::Outcome::NameEmpty);
    EXPECT_EQ(s.statusText, QStringLiteral("Table Name is empty. Cannot proceed"));
    EXPECT_FALSE(s.complete);
    // A named row without a type: incomplete.
    s = BuildNewTableScript(QStringLiteral("t"), {row("a", P), row("b", " ")}, types, quote);
    EXPECT_EQ(s.outcome, TNewTableScript::Outcome::MissingType);
    EXPECT_FALSE(s.complete);
    // An unknown type (names compare with letter case) goes to the debug log.
    DebugLogCapture log;
    s = BuildNewTableScript(QStringLiteral("t"), {row("a", P.toUpper() == P ? P.toLower() : P.toUpper())}, types, quote);
    EXPECT_EQ(s.outcome, TNewTableScript::Outcome::UnknownType);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("GetDataTypeStruct returned null")));
}

INSTANTIATE_TEST_SUITE_P(Drivers, NewTableScriptDb, ::testing::Values(TestDriver::Sqlite, TestDriver::Postgres),
                         DriverName);

TEST(NewTableScript, FirstTypeOfANameWinsAndTypedNamesSplit)
{
    TSQLTypeInfo a, b;
    a.typeName = b.typeName = QStringLiteral("text");
    a.createParams = QStringLiteral("length");
    QList<TSQLTypeInfo> types{a, b};
    ASSERT_NE(FindTypeInfo(types, QStringLiteral("text")), nullptr);
    EXPECT_EQ(FindTypeInfo(types, QStringLiteral("text"))->createParams, QStringLiteral("length"));
    EXPECT_EQ(FindTypeInfo(types, QStringLiteral("TEXT")), nullptr);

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
