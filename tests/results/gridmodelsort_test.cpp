#include "results/gridroles.h"
#include "results/numbertext.h"
#include "results/resultcells.h"
#include "results/resultgridobject.h"
#include "results/virtualgridmodel.h"

#include <QFileInfo>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

// A grid with the row-number column and the given data columns; `rows[r][c]`
// is the text of data column c + 1 in grid row r + 1.
void Fill(TVirtualGridModel &model, const QStringList &names, const QList<QStringList> &rows, int extraRows = 0)
{
    model.SetColumnCount(int(names.size()) + 1);
    model.SetRowCount(int(rows.size()) + 1 + extraRows);
    model.SetCell(0, 0, MakeStatementCell(QStringLiteral("select * from t")));
    for (int c = 0; c < names.size(); ++c)
        model.SetCell(c + 1, 0, MakeHeaderCell(names.at(c), 12, 10));
    for (int r = 0; r < rows.size(); ++r) {
        model.SetCell(0, r + 1, QString::number(r + 1));
        for (int c = 0; c < rows.at(r).size(); ++c)
            model.SetCell(c + 1, r + 1, rows.at(r).at(c));
    }
}

QStringList Column(TVirtualGridModel &model, int column)
{
    QStringList texts;
    for (int r = 1; r < model.RowCount(); ++r)
        texts << model.GetCell(column, r);
    return texts;
}

QList<QStringList> Singles(const QStringList &values)
{
    QList<QStringList> rows;
    for (const QString &v : values)
        rows << QStringList{v};
    return rows;
}

struct SortCase {
    const char *name;
    QStringList values;
    bool numeric;
    bool ascending;
    QStringList expected;
};

TEST(GridModelSort, OrdersNumbersExactlyTextsByLocaleAndEmptyCellsLast)
{
    const QList<SortCase> cases = {
        {"numeric ascending", {"10", "9", "", "100"}, true, true, {"9", "10", "100", ""}},
        {"numeric descending", {"10", "9", "", "100"}, true, false, {"100", "10", "9", ""}},
        {"text ascending", {"10", "9", "", "100"}, false, true, {"10", "100", "9", ""}},
        {"past single precision", {"16777217", "16777216"}, true, true, {"16777216", "16777217"}},
        {"past double precision", {"9007199254740993", "9007199254740992"}, true, true,
         {"9007199254740992", "9007199254740993"}},
        {"letters count as zero", {"5", "abc", "-2"}, true, true, {"-2", "abc", "5"}},
        {"decimals and exponents", {"1.5E+1", "14.999999999999999999", "-0.5", "2e-3"}, true, true,
         {"-0.5", "2e-3", "14.999999999999999999", "1.5E+1"}},
        {"blank cells last descending", {" ", "1", "\t", "3"}, true, false, {"3", "1", " ", "\t"}},
        {"unicode survives", {"日本", "bé", "aé"}, false, true, {"aé", "bé", "日本"}},
    };
    for (const SortCase &c : cases) {
        SCOPED_TRACE(c.name);
        TVirtualGridModel model;
        Fill(model, {QStringLiteral("V")}, Singles(c.values));
        ASSERT_TRUE(model.SortRows(1, c.numeric, c.ascending));
        EXPECT_EQ(Column(model, 1), c.expected);
    }
}

TEST(GridModelSort, AcceptsTheLocalesDecimalSeparator)
{
    // A comma locale: "1,5" is one and a half, "." still reads as the point.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TVirtualGridModel model;
    Fill(model, {QStringLiteral("V")}, Singles({"2", "1,5", "1.25", "-0,5", "10"}));
    const bool sorted = model.SortRows(1, true, true);
    QLocale::setDefault(saved);
    ASSERT_TRUE(sorted);
    EXPECT_EQ(Column(model, 1), (QStringList{"-0,5", "1.25", "1,5", "2", "10"}));
}

TEST(GridModelSort, MovesWholeRowsKeepsTiesAndLeavesTrailingEmptyRows)
{
    TVirtualGridModel model;
    // Column B is hidden before the sort; rows with equal A keep their order.
    Fill(model, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")},
         {{"2", "b1", "first two"}, {"1", "b2", "one"}, {"2", "b3", "second two"}, {"0", "b4", "zero"}}, 2);
    model.Store()->SetNull(3, 4, true); // C of row 4 ("zero") marked NULL
    model.HideColumn(2);
    ASSERT_EQ(model.DataColumnOf(2), 3);
    const qint64 dataSize = QFileInfo(model.GetDataFileName()).size();

    ASSERT_TRUE(model.SortRows(1, true, true));
    EXPECT_EQ(Column(model, 0), (QStringList{"4", "2", "1", "3", "", ""}));
    EXPECT_EQ(Column(model, 1), (QStringList{"0", "1", "2", "2", "", ""}));
    EXPECT_EQ(Column(model, 2), (QStringList{"zero", "one", "first two", "second two", "", ""}));
    model.ShowAllColumns();
    EXPECT_EQ(Column(model, 2), (QStringList{"b4", "b2", "b1", "b3", "", ""}));
    EXPECT_TRUE(model.IsNull(3, 1));
    EXPECT_FALSE(model.IsNull(3, 4));
    EXPECT_EQ(QFileInfo(model.GetDataFileName()).size(), dataSize);
    EXPECT_EQ(model.GetCell(1, 0), MakeHeaderCell(QStringLiteral("A"), 12, 10));

    // Descending keeps equal rows in their order too.
    ASSERT_TRUE(model.SortRows(1, true, false));
    EXPECT_EQ(Column(model, 3), (QStringList{"first two", "second two", "one", "zero", "", ""}));
}

TEST(GridModelSort, RefusedWhileAFillRunsAndOutsideTheGrid)
{
    TVirtualGridModel model;
    Fill(model, {QStringLiteral("A")}, Singles({"2", "1"}));
    model.SetViewRowsDeferred(true);
    EXPECT_FALSE(model.SortRows(1, true, true));
    model.SetViewRowsDeferred(false);
    EXPECT_EQ(Column(model, 1), (QStringList{"2", "1"}));
    EXPECT_FALSE(model.SortRows(5, true, true));
    EXPECT_TRUE(model.SortRows(1, true, true));
    EXPECT_EQ(Column(model, 1), (QStringList{"1", "2"}));
}

TEST(GridModelSort, HeaderObjectsAnswerThePainterRolesAndFollowTheirColumns)
{
    TVirtualGridModel model;
    Fill(model, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, Singles({"1"}));
    auto object = std::make_unique<TResultGridObject>();
    object->sortState = 2;
    object->hasTargets = true;
    object->childKeys = QStringLiteral("orders::customer_id\r\ninvoices::cust");
    model.SetHeaderObject(3, std::move(object));
    model.HideColumn(1);
    // Visible column 2 (item section 1) is store column 3.
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, GridRoles::SortStateRole).toInt(), 2);
    EXPECT_TRUE(model.headerData(1, Qt::Horizontal, GridRoles::HasDrillDownRole).toBool());
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, GridRoles::ChildKeyCountRole).toInt(), 2);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, GridRoles::DataColumnRole).toInt(), 3);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, GridRoles::SortStateRole).toInt(), 0);
    EXPECT_FALSE(model.headerData(0, Qt::Horizontal, GridRoles::HasDrillDownRole).toBool());

    TVirtualGridModel kept;
    model.ShowAllColumns(); // a grid shows all its columns before it hands its data over
    kept.TakeDataFrom(&model);
    ASSERT_NE(kept.HeaderObject(3), nullptr);
    EXPECT_EQ(kept.HeaderObject(3)->GetChildTable(1), QStringLiteral("invoices"));
    EXPECT_EQ(model.HeaderObject(3), nullptr);
}

TEST(ResultGridObject, SplitsKeysAndCountsTargets)
{
    TResultGridObject object;
    EXPECT_EQ(object.GetChildCount(), 0);
    EXPECT_EQ(object.GetChildTable(0), QString());
    EXPECT_EQ(object.GetDrillDownTargetCount(), 0);
    object.parentKey = QStringLiteral("sales.customers::id");
    object.childKeys = QStringLiteral("orders::customer_id\r\nnotes::cust");
    EXPECT_EQ(object.GetParentTable(), QStringLiteral("sales.customers"));
    EXPECT_EQ(object.GetChildColumn(1), QStringLiteral("cust"));
    EXPECT_EQ(object.GetChildColumn(2), QString());
    EXPECT_EQ(object.GetChildColumn(-1), QString());
    EXPECT_EQ(object.GetDrillDownTargetCount(), 3);
    EXPECT_EQ(TResultGridObject::TableOfKey(QStringLiteral("nokey")), QString());
    EXPECT_EQ(object.BuildDrillDownQuery(-1, nullptr), QStringLiteral("select * \r\nfrom sales.customers \r\nwhere id = ?"));
    EXPECT_EQ(object.BuildDrillDownQuery(5, nullptr), QString());
}

TEST(NumberText, ReadsNumbersAndRefusesTheRest)
{
    struct Case {
        const char *text;
        bool number;
        double value;
    };
    const Case cases[] = {
        {"-12344321", true, -12344321}, {" 1.5\r\n", true, 1.5}, {".5", true, 0.5},  {"5.", true, 5},
        {"+3e2", true, 300},            {"1e", false, 0},         {"12a", false, 0}, {"", false, 0},
        {"-", false, 0},                {"1.2.3", false, 0},      {"0", true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        double value = -1;
        EXPECT_EQ(TextToNumber(QString::fromUtf8(c.text), &value), c.number);
        if (c.number) {
            EXPECT_DOUBLE_EQ(value, c.value);
        }
    }
    EXPECT_LT(CompareNumberKeys(NumberKeyOfText(u"-0.001"), NumberKeyOfText(u"0")), 0);
    EXPECT_EQ(CompareNumberKeys(NumberKeyOfText(u"1.50"), NumberKeyOfText(u"15e-1")), 0);
    EXPECT_EQ(CompareNumberKeys(NumberKeyOfText(u"-0"), NumberKeyOfText(u"0.000")), 0);
}

} // namespace
