// Validation of a plug-in file: every message, all faults of a file in one
// run, and the extension checks.
#include "catalog/dbplugin.h"

#include "plugintestsupport.h"

#include <gtest/gtest.h>

using namespace plugintest;

namespace {
// Builds small plug-in documents from XML fragments, has TDBPlugin validate them from disk and
// compares the whole error text, so wording, line ends and order of the messages all count. Top
// wraps the root element around its children; View, Procs and Triggers supply the three mandatory
// sections and hold a valid query unless a case passes its own content. ErrorsOf writes one
// document, validates it and also checks that the verdict of Validate agrees with the error text
// being empty. The last test keeps the plug-in object instead and reads its support flags and
// parameters after validating.
QString ErrorsOf(const QString &xml)
{
    const QString path = WriteFile(testenv::NewFolder(), QStringLiteral("qsx_v.xml"), xml);
    TDBPlugin plugin(path);
    const bool valid = plugin.Validate();
    EXPECT_EQ(valid, plugin.GetErrors().isEmpty());
    return plugin.GetErrors();
}

// The default attributes are the three the root must have; an explicit empty string gives a root
// without attributes. Both texts go into one arg call, so a percent sign inside the children is
// not taken for a placeholder.
QString Top(const QString &children, const QString &attrs = QStringLiteral("dbName=\"X\" dbAlias=\"X\" version=\"1\""))
{
    return QStringLiteral("<TabrixDatabaseType %1>%2</TabrixDatabaseType>").arg(attrs, children);
}

// Query without keywords still writes an empty paramList element. That is enough for a valid
// query, since a missing paramList is an error but an empty one is not.
const QString kQ = Query(QStringLiteral("select 1"));
QString View(const QString &q = kQ) { return QStringLiteral("<view supported=\"yes\"><viewDDL>%1</viewDDL></view>").arg(q); }
// The section says supported="no", yet its content is still checked: Procs with <q/> in place of
// the query is reported like any other section.
QString Procs(const QString &q = kQ)
{
    return QStringLiteral("<storedProcedures supported=\"no\"><storedProcDDL>%1</storedProcDDL></storedProcedures>").arg(q);
}
// Neither the section nor its DDL element switches triggers on, which the support flag test relies
// on when it expects SupportsTriggers to be false.
QString Triggers(const QString &q = kQ)
{
    return QStringLiteral("<triggers supported=\"no\"><triggerDDL>%1</triggerDDL></triggers>").arg(q);
}
// This line appears once however many of the three sections are missing, and after the messages
// about the sections that were found.
const QString kMandatory = QStringLiteral("view, storedProcedure and triggers are mandatory nodes in the plugin\r\n");
} // namespace

TEST(PluginValidation, Messages)
{
    // Each expected text is the full list in the order of the checks, so a new or moved message
    // breaks the cases that meet it. Two results are easy to miss. A comment in front of a valid
    // query makes viewDDL report a missing query, because the first child node decides. For an
    // incomplete query the missing paramList is told before the missing sqlString, which the
    // message calls sqlstr.
    struct Case {
        QString xml;
        QString errors;
    } cases[] = {
        {Top(View() + Procs() + Triggers()), QString()},
        {Top(QString(), QString()),
         QStringLiteral("Node TabrixDatabaseType MUST have an attribute name called dbName\r\n"
                        "Node TabrixDatabaseType MUST have an attribute name called dbAlias\r\n"
                        "Node TabrixDatabaseType MUST have an attribute name called version\r\n")
             + kMandatory},
        {Top(QStringLiteral("<view><x/></view><storedProcedures><x/></storedProcedures><triggers><x/></triggers>")),
         QStringLiteral("view node MUST have an attribute name called supported\r\n"
                        "view node MUST have a child node called viewDDL\r\n"
                        "storedProcedure node MUST have an attribute name called supported\r\n"
                        "storedProc node MUST have a child node called storedProcDDL\r\n"
                        "triggers node MUST have an attribute name called supported\r\n"
                        "triggers node MUST have a child node called triggerDDL\r\n")},
        {Top(View(QStringLiteral("<!-- c -->") + kQ) + Procs(QStringLiteral("<q/>")) + Triggers(QStringLiteral("<x/>"))),
         QStringLiteral("viewDDL node MUST have a child node called query\r\n"
                        "storedProcDDL node MUST have a child node called query\r\n"
                        "triggerDDL node MUST have a child node called query\r\n")},
        // Only the first candidate is checked; a result set passes.
        {Top(View(kQ + QStringLiteral("<query/>")) + Procs(QStringLiteral("<query><sqlString>x</sqlString><paramList/><resultSet/></query>"))
             + Triggers()),
         QString()},
        {Top(View(QStringLiteral("<query><results/></query>")) + Procs() + Triggers()),
         QStringLiteral("Unexpected node results found. Expected nodes are sqlString, paramList, resultSet\r\n"
                        "<paramList> is a mandatory element in the query node, which is missing.\r\n"
                        "<sqlstr> is a mandatory element in the query node, which is missing.\r\n")},
        {Top(View(QStringLiteral("<query><sqlString>x</sqlString><paramList><param/><other/></paramList></query>")) + Procs()
             + Triggers()),
         QStringLiteral("position attribute is missing from param node\r\n"
                        "datatype attribute is missing from param node\r\n"
                        "value attribute is missing from param node\r\n"
                        "tag attribute is missing from param node\r\n")},
        // A differently written name is a missing one; the mandatory line comes last.
        {Top(QStringLiteral("<View supported=\"yes\"/>") + Procs(QStringLiteral("<q/>"))),
         QStringLiteral("storedProcDDL node MUST have a child node called query\r\n") + kMandatory},
    };
    // EXPECT lets the loop go on after a mismatch, and the document is printed because the cases
    // have no names.
    for (const Case &c : cases)
        EXPECT_EQ(ErrorsOf(c.xml), c.errors) << c.xml.toStdString();
}

TEST(PluginValidation, ExtensionChecks)
{
    const QString good = QStringLiteral("<extension name=\"N\" level=\"1\" displayType=\"Tabrix_GridView\" "
                                        "hasChildren=\"no\" useInDBDiff=\"yes\">%1</extension>")
                             .arg(kQ);
    // The three mandatory sections are valid here, so whatever text comes back stems from the
    // extendedNodes content alone.
    auto errors = [](const QString &extensions) {
        return ErrorsOf(Top(View() + Procs() + Triggers() + QStringLiteral("<extendedNodes>%1</extendedNodes>").arg(extensions)));
    };
    // An element other than extension next to a good one is passed over without a message.
    EXPECT_EQ(errors(good + QStringLiteral("<other/>")), QString());
    EXPECT_EQ(errors(QStringLiteral("<extension/>")),
              QStringLiteral("There MUST be an attribute called 'level' in extension node\r\n"
                             "There MUST be an attribute called 'name' in extension node\r\n"
                             "There MUST be an attribute called 'displayType' in extension node\r\n"
                             "There MUST be an attribute called 'hasChildren' in extension node, with the value yes or no\r\n"
                             "There MUST be an attribute called 'useInDBDiff' in extension node, with the value yes or no\r\n"
                             "Extension node MUST have a query node and optionally another extension node\r\n"));
    // Each fault gives its own line: level 3 is outside 1 to 2, "Grid" is not one of the four view
    // names, and "Yes" fails because the value must be written in lower case. The query inside an
    // extension goes through the same check as elsewhere, hence the paramList line at the end.
    EXPECT_EQ(errors(QStringLiteral("<extension name=\"N\" level=\"3\" displayType=\"Grid\" hasChildren=\"Yes\" "
                                    "useInDBDiff=\"no\"><query><sqlString>x</sqlString></query></extension>")),
              QStringLiteral("The level attribute in the extension node must be either 1 or 2\r\n"
                             "displayType MUST either Tabrix_TreeView, Tabrix_GridView, Tabrix_TextView or Tabrix_ListView\r\n"
                             "There MUST be an attribute called 'hasChildren' in extension node, with the value yes or no\r\n"
                             "<paramList> is a mandatory element in the query node, which is missing.\r\n"));
}

TEST(PluginValidation, SupportFlagsAndLookups)
{
    // The procedures section says "no" while its DDL element says "yes", to show which of them the
    // flag follows. The parameters sit below an extra element, so the look-up must find them
    // deeper than directly under the root.
    const QString path = WriteFile(
        testenv::NewFolder(), QStringLiteral("qsx_f.xml"),
        Top(View() + QStringLiteral("<storedProcedures supported=\"no\"><storedProcDDL supported=\"yes\">%1</storedProcDDL>"
                                    "</storedProcedures>").arg(kQ)
            + Triggers() + QStringLiteral("<explain supported=\"yes\"/><deep><parameters><p name=\"A\" value=\"1\"/>"
                                          "<p name=\"A\" value=\"2\"/></parameters></deep>")));
    TDBPlugin plugin(path);
    EXPECT_TRUE(plugin.Validate());
    // The "yes" on storedProcDDL wins over the "no" on storedProcedures.
    EXPECT_TRUE(plugin.SupportsStoredProcedures());
    EXPECT_FALSE(plugin.SupportsTriggers());
    EXPECT_FALSE(plugin.SupportsExplain()); // "true" switches it on, not "yes"
    // With two parameters of the same name the first one counts. The name must match in case, and
    // an unknown name gives an empty string.
    EXPECT_EQ(plugin.GetParameter(QStringLiteral("A")), QStringLiteral("1"));
    EXPECT_EQ(plugin.GetParameter(QStringLiteral("a")), QString());
}
