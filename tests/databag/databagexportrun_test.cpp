#include "databag/databagexportrun.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {
TDataBagExportPlan CleanPlan()
{
    TDataBagExportPlan plan;
    plan.bagPath = QStringLiteral("/data/bags/orders.dbg");
    plan.tableName = QStringLiteral("sales.orders");
    plan.dataSource = QStringLiteral("Warehouse");
    plan.user = QStringLiteral("loader");
    plan.password = QStringLiteral("s3cret, (x)");
    plan.catalog = QStringLiteral("dw");
    return plan;
}
} // namespace

// Every value the export script carries is checked before the script is
// written: a line break would split the call. The message names the field,
// never the password itself.
TEST(DataBagExportScript, ValuesThatCannotStandInACallAreRefusedByField)
{
    EXPECT_EQ(CheckDataBagExportPlan(CleanPlan()), QString());
    const struct {
        QString TDataBagExportPlan::*field;
        const char *value;
        const char *message;
    } cases[] = {
        {&TDataBagExportPlan::tableName, "x\ny", "The target table name cannot be used in the export script: it holds a line break."},
        {&TDataBagExportPlan::user, "a\rb", "The user name cannot be used in the export script: it holds a line break."},
        {&TDataBagExportPlan::password, "pa\nss", "The password cannot be used in the export script: it holds a line break."},
    };
    for (const auto &c : cases) {
        TDataBagExportPlan plan = CleanPlan();
        plan.*c.field = QString::fromUtf8(c.value);
        const QString message = CheckDataBagExportPlan(plan);
        EXPECT_EQ(message, QString::fromUtf8(c.message)) << c.value;
        EXPECT_FALSE(message.contains(QStringLiteral("pa\nss")));
    }
}

// A plan that passes gives calls with exactly their arguments, the password
// scrambled (and hidden in the summary's copy).
TEST(DataBagExportScript, CallsCarryExactlyTheirArguments)
{
    const TDataBagExportPlan plan = CleanPlan();
    const QString script = BuildDataBagExportScript(plan, false);
    const QRegularExpression login(QStringLiteral("qzsFunc_AutoLoginEnc\\(\"([^\"]*)\", \"([^\"]*)\", \"([^\"]*)\"\\)"));
    const QRegularExpressionMatch m = login.match(script);
    ASSERT_TRUE(m.hasMatch()) << script.toStdString();
    EXPECT_EQ(m.captured(1), plan.dataSource);
    EXPECT_EQ(m.captured(2), plan.user);
    EXPECT_FALSE(script.contains(plan.password));
    EXPECT_TRUE(script.contains(QStringLiteral("qzsFunc_SwitchDatabase(\"dw\")")));
    EXPECT_TRUE(script.contains(QStringLiteral(
        "qzsFunc_ExportDataBag(\"/data/bags/orders.dbg\", \"Warehouse\", \"loader\", \"\", \"sales.orders\")")));
    EXPECT_TRUE(BuildDataBagExportScript(plan, true).contains(QStringLiteral("\"********\"")));
}
