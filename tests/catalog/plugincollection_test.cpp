// Loading the plug-ins of a folder: which files count, the order by name,
// one box per faulty file, and the lookups by DBMS name and alias.
#include "catalog/dbplugin.h"
#include "catalog/plugincollection.h"

#include "app/datafolder.h"
#include "boxes.h"
#include "plugintestsupport.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace plugintest;

// Six entries go into the folder, and each stands for one case: two good plug-ins, one generic,
// one without the name prefix, one with faults and one that is a directory.
TEST(PluginCollection, LoadsQsxFilesByNameAndReportsFaults)
{
    const QString folder = testenv::NewFolder(QStringLiteral("plugins"));
    WriteFile(folder, QStringLiteral("qsx_b.xml"), MinimalPlugin(QStringLiteral("B"), QStringLiteral("PostgreSQL")));
    // The prefix and the extension are in capitals here, and the file must be accepted all the
    // same. It names two systems, one of them shared with qsx_b.xml.
    WriteFile(folder, QStringLiteral("QSX_A.XML"), MinimalPlugin(QStringLiteral("A"), QStringLiteral("SQLite|PostgreSQL")));
    WriteFile(folder, QStringLiteral("a.xml"), MinimalPlugin(QStringLiteral("not a plugin"), QStringLiteral("x")));
    WriteFile(folder, QStringLiteral("qsx_generic.xml"), MinimalPlugin(QStringLiteral("Generic ODBC"), QStringLiteral("|")));
    WriteFile(folder, QStringLiteral("qsx_bad.xml"),
              QStringLiteral("<TabrixDatabaseType dbName=\"x\"><view/></TabrixDatabaseType>"));
    // A directory with a fitting name gets as far as being read. It must end in a box of its own
    // and must not stop the rest from loading.
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("qsx_dir.xml")));

    // The box recorder and the log capture must exist before the collection, because its
    // constructor does the loading and the reporting.
    BoxRecorder boxes;
    LogCapture log;
    TDBPluginCollection plugins(folder);
    const QString text = log.Text();
    EXPECT_TRUE(text.contains(QStringLiteral("Looking for plugin files in: ") + folder + QLatin1Char('/')));
    EXPECT_TRUE(text.contains(QStringLiteral("File found: a.xml")));
    EXPECT_TRUE(text.contains(QStringLiteral("File name a.xml does not start with 'qsx', therefore, is not being "
                                             "considered as a plugin")));
    // This total is not the number of usable plug-ins: the log says four, while three are kept.
    EXPECT_TRUE(text.contains(QStringLiteral("Total plugin files found: 4"))) << text.toStdString();

    ASSERT_EQ(plugins.Count(), 3);
    EXPECT_EQ(plugins.Item(0)->GetAlias(), QStringLiteral("A"));
    EXPECT_EQ(plugins.Item(1)->GetAlias(), QStringLiteral("B"));
    EXPECT_EQ(plugins.Item(2)->GetAlias(), QStringLiteral("Generic ODBC"));

    ASSERT_EQ(boxes.Count(), 2);
    // The boxes come in the order of the file names, so qsx_bad.xml is first and qsx_dir.xml
    // second.
    const QString bad = boxes.Requests().at(0).text;
    // The whole text is compared, because one box has to gather all the faults of a file instead
    // of ending at the first.
    EXPECT_EQ(bad, QStringLiteral("Errors found in plugin file qsx_bad.xml\r\n\r\n"
                                  "Node TabrixDatabaseType MUST have an attribute name called dbAlias\r\n"
                                  "Node TabrixDatabaseType MUST have an attribute name called version\r\n"
                                  "view node MUST have an attribute name called supported\r\n"
                                  "view node MUST have a child node called viewDDL\r\n"
                                  "view, storedProcedure and triggers are mandatory nodes in the plugin\r\n"));
    EXPECT_TRUE(boxes.Requests().at(1).text.startsWith(QStringLiteral("Unable to read ") + folder
                                                        + QStringLiteral("/qsx_dir.xml file.")));

    // The first by name wins; a part must occur exactly.
    EXPECT_EQ(plugins.FindByDBMSName(QStringLiteral("PostgreSQL")), plugins.Item(0));
    // The name list of a plug-in is split at "|" and each part is compared with its case, so
    // "PostgreSQL" matches the second part of item 0 and "postgresql" matches nothing.
    EXPECT_EQ(plugins.FindByDBMSName(QStringLiteral("postgresql")), nullptr);
    EXPECT_EQ(plugins.FindByDBMSName(QStringLiteral("|")), nullptr); // "|" holds only empty parts
    // The caller puts the generic entry in first. GetAliases appends the others after it, does not
    // add it again, and returns the number of plug-ins; a null list gives -1.
    QStringList aliases{QStringLiteral("Generic ODBC")};
    EXPECT_EQ(plugins.GetAliases(&aliases), 3);
    EXPECT_EQ(aliases, (QStringList{QStringLiteral("Generic ODBC"), QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(plugins.GetAliases(nullptr), -1);
    EXPECT_EQ(plugins.FindByAlias(QStringLiteral("Generic ODBC")), plugins.Item(2));
    // Aliases are compared with their case too, so "b" does not find "B".
    EXPECT_EQ(plugins.FindByAlias(QStringLiteral("b")), nullptr);
}

TEST(PluginCollection, EmptyFolderAndTheShippedFiles)
{
    BoxRecorder boxes;
    {
        // The inner block ends this capture before the shipped plug-ins are loaded.
        LogCapture log;
        TDBPluginCollection none(testenv::NewFolder());
        EXPECT_EQ(none.Count(), 0);
        QStringList list;
        EXPECT_EQ(none.GetAliases(&list), 0);
        EXPECT_TRUE(list.isEmpty());
        EXPECT_TRUE(log.Text().contains(QStringLiteral("Total plugin files found: 0")));
        EXPECT_TRUE(log.Text().contains(QStringLiteral("No plugin files were found in ")));
    }
    // Every shipped file loads cleanly, and the program folder's collection is the one built once.
    TDBPluginCollection shipped(QStringLiteral(TABRIX_TEST_SOURCE_DIR "/plugins"));
    EXPECT_EQ(boxes.Count(), 0) << (boxes.Count() ? boxes.Requests().first().text.toStdString() : std::string());
    QStringList aliases;
    // Four plug-ins are counted but three aliases listed: Generic ODBC is in this folder as well
    // and is left for the caller to add.
    EXPECT_EQ(shipped.GetAliases(&aliases), 4);
    EXPECT_EQ(aliases, (QStringList{QStringLiteral("MariaDB|MySQL"), QStringLiteral("PostgreSQL"), QStringLiteral("SQLite")}));
    EXPECT_EQ(shipped.FindByDBMSName(QStringLiteral("MariaDB")), shipped.FindByAlias(QStringLiteral("MariaDB|MySQL")));
    EXPECT_EQ(shipped.FindByDBMSName(QStringLiteral("MySQL")), shipped.FindByAlias(QStringLiteral("MariaDB|MySQL")));
    EXPECT_EQ(shipped.FindByDBMSName(QStringLiteral("Microsoft SQL Server")), nullptr);

    // The override has to be in place at the first GetPluginCollection call, which builds the
    // collection. It names a program inside the plug-in folder, since the folder around the
    // program is what gets searched.
    SetProgramPathOverride(QStringLiteral(TABRIX_TEST_SOURCE_DIR "/plugins/tabrix"));
    TDBPluginCollection *global = GetPluginCollection();
    SetProgramPathOverride(QString());
    EXPECT_EQ(global->Count(), 4);
    // The override is gone by now, yet the same object comes back: a later change of path does not
    // rebuild it.
    EXPECT_EQ(GetPluginCollection(), global);
}

TEST(PluginCollection, APluginNestedTooDeepIsRefusedAndTheOthersLoad)
{
    // Well-formed, but nested far deeper than any walk of the tree could go.
    constexpr int kDepth = 110000;
    QString deep;
    // Each level takes seven characters, three to open and four to close; the 64 leave room for
    // the root element and the line breaks.
    deep.reserve(kDepth * 7 + 64);
    deep += QStringLiteral("<TabrixDatabaseType dbName=\"x\">\n");
    for (int i = 0; i < kDepth; ++i)
        deep += QStringLiteral("<e>");
    for (int i = 0; i < kDepth; ++i)
        deep += QStringLiteral("</e>");
    deep += QStringLiteral("\n</TabrixDatabaseType>\n");
    const QString folder = testenv::NewFolder(QStringLiteral("plugins"));
    WriteFile(folder, QStringLiteral("qsx_deep.xml"), deep);
    // This name sorts after qsx_deep.xml, so it loads only if the refusal does not end the run.
    WriteFile(folder, QStringLiteral("qsx_fine.xml"), MinimalPlugin(QStringLiteral("Fine"), QStringLiteral("SQLite")));

    BoxRecorder boxes;
    LogCapture log;
    TDBPluginCollection plugins(folder);
    ASSERT_EQ(plugins.Count(), 1);
    EXPECT_EQ(plugins.Item(0)->GetAlias(), QStringLiteral("Fine"));
    ASSERT_EQ(boxes.Count(), 1);
    const QString text = boxes.Requests().at(0).text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Unable to read ") + folder + QStringLiteral("/qsx_deep.xml file.")))
        << text.toStdString();
    // The root is level 1, so the 256th <e> would be level 257. At three characters each it ends
    // in column 256 * 3 = 768.
    EXPECT_TRUE(text.contains(QStringLiteral("Elements are nested more than 256 levels deep (line 2, column 768); at most 256 "
                                             "levels are read")))
        << text.toStdString();
}
