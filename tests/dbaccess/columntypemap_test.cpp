// The type a new table gets for a copied column keeps every value of the
// source column, on both drivers: a table of source columns (as the drivers'
// catalogs describe them) is mapped, made and filled, and each value reads
// back as it was written.
#include "dbtestsupport.h"

#include "dbaccess/catalogrecords.h"
#include "dbaccess/columntypemap.h"

#include <sql.h>
#include <sqlext.h>

namespace {
class ColumnTypeMapDb : public DriverTest
{
};

TDBFields Source(const char *typeName, qint16 sqlType, qint32 size, qint16 scale = 0)
{
    TDBFields f;
    f.Name = QStringLiteral("c");
    f.TypeName = QString::fromLatin1(typeName);
    f.SQLType = sqlType;
    f.fSize = size;
    f.cbPrecision = size;
    f.ibScale = scale;
    return f;
}
} // namespace

TEST_P(ColumnTypeMapDb, EveryValueOfTheSourceTypeArrivesUnchanged)
{
    const struct Case {
        const char *what;
        TDBFields source;
        QStringList values;
    } cases[] = {
        {"numeric(20,6)", Source("numeric", SQL_NUMERIC, 20, 6),
         {"-12345678901234.123456", "197.000197", "0.000001", "99999999999999.999999"}},
        {"decimal(38,10)", Source("decimal", SQL_DECIMAL, 38, 10), {"1234567890123456789012345678.0123456789"}},
        {"bigint", Source("int8", SQL_BIGINT, 19), {"9223372036854775807", "-9223372036854775808"}},
        {"integer", Source("INTEGER", SQL_INTEGER, 10), {"2147483647", "-7"}},
        {"timestamp", Source("timestamp", SQL_TYPE_TIMESTAMP, 26, 6), {"2024-02-29 13:45:10.123456"}},
        {"SQLite datetime", Source("datetime", SQL_TYPE_TIMESTAMP, 19), {"1999-12-31 23:59:59"}},
        {"date", Source("date", SQL_TYPE_DATE, 10), {"2024-02-29"}},
        {"varchar(40)", Source("varchar", SQL_VARCHAR, 40), {"O'Brien \"q\" Grüße 数据", ""}},
        {"boolean read as text", Source("bool", SQL_VARCHAR, 5), {"true", "false"}},
        {"double", Source("float8", SQL_DOUBLE, 15), {"0.1", "-2.5e-07"}},
    };
    auto db = Open();
    ASSERT_TRUE(db->connected);
    const TTargetTypes types = TTargetTypes::Of(*db);
    EXPECT_EQ(types.exactNumerics, IsPostgres());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const TMappedColumnType mapped = MapColumnType(types, c.source);
        SCOPED_TRACE(mapped.text.toStdString());
        EXPECT_FALSE(mapped.text.contains(QStringLiteral("tz"), Qt::CaseInsensitive));
        // Only an exact number that SQLite would store as floating point is
        // kept in another kind of type, and the note says so.
        const bool exact = c.source.SQLType == SQL_NUMERIC || c.source.SQLType == SQL_DECIMAL;
        EXPECT_EQ(mapped.note.isEmpty(), IsPostgres() || !exact) << mapped.note.toStdString();
        ASSERT_EQ(Exec(QStringLiteral("DROP TABLE IF EXISTS m")), QString());
        ASSERT_EQ(Exec(QStringLiteral("CREATE TABLE m (id INTEGER, ")
                       + MappedColumnLine(QStringLiteral("c"), mapped, QString()) + QStringLiteral("\n)")),
                  QString());
        QStringList expected;
        for (int i = 0; i < c.values.size(); ++i) {
            const QString literal = QString(c.values.at(i)).replace(QStringLiteral("'"), QStringLiteral("''"));
            ASSERT_EQ(Exec(QStringLiteral("INSERT INTO m VALUES (%1, '%2')").arg(i).arg(literal)), QString());
            expected << c.values.at(i);
        }
        QStringList got;
        for (int i = 0; i < c.values.size(); ++i)
            got << Scalar(QStringLiteral("SELECT CAST(c AS %1) FROM m WHERE id = %2")
                              .arg(IsPostgres() ? QStringLiteral("text") : QStringLiteral("TEXT"))
                              .arg(i));
        if (QString(c.what) == QStringLiteral("boolean read as text") && IsPostgres())
            expected = {"true", "false"};
        EXPECT_EQ(got, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, ColumnTypeMapDb, ::testing::Values(TestDriver::Sqlite, TestDriver::Postgres),
                         DriverName);

// Without a driver: the choices that keep values where the type list alone
// decides (a long text past the type's largest, an integer without an
// integer type, a type of the same name used as it is).
TEST(ColumnTypeMap, ChoicesFromATypeList)
{
    auto type = [](const char *name, qint16 sqlType, qint32 size, const char *params) {
        TSQLTypeInfo t;
        t.typeName = QString::fromLatin1(name);
        t.sqlType = sqlType;
        t.columnSize = size;
        t.createParams = QString::fromLatin1(params);
        return t;
    };
    TTargetTypes target;
    target.types = {type("VARCHAR", SQL_VARCHAR, 255, "max length"), type("TEXT", SQL_LONGVARCHAR, 0, ""),
                    type("DECIMAL", SQL_DECIMAL, 38, "precision,scale"), type("DOUBLE", SQL_DOUBLE, 15, ""),
                    type("timestamptz", SQL_TYPE_TIMESTAMP, 35, ""), type("timestamp", SQL_TYPE_TIMESTAMP, 26, "")};
    const struct {
        TDBFields source;
        const char *expected;
    } cases[] = {
        {Source("varchar", SQL_VARCHAR, 40), "VARCHAR(40)"},
        {Source("varchar", SQL_VARCHAR, 4000), "TEXT"},
        {Source("int4", SQL_INTEGER, 10), "DECIMAL(10, 0)"},
        {Source("numeric", SQL_NUMERIC, 20, 6), "DECIMAL(20, 6)"},
        {Source("datetime", SQL_TYPE_TIMESTAMP, 19), "timestamp"},
        {Source("int8", SQL_BIGINT, 19), "DECIMAL(19, 0)"},
        {Source("timestamptz", SQL_TYPE_TIMESTAMP, 35), "timestamptz"},
        {Source("float8", SQL_DOUBLE, 15), "DOUBLE"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MapColumnType(target, c.source).text, QString::fromLatin1(c.expected))
            << c.source.TypeName.toStdString() << c.source.fSize;
}
