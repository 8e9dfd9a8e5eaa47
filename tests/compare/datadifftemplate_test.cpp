// Data-diff templates: the XML form written and read back, passwords, the
// values that default, and the older binary form: read, connected and saved
// as XML, or refused whole when it is cut short or claims impossible counts.
#include "compare/datadiff.h"

#include "app/binfield.h"
#include "dbaccess/directdb.h"
#include "odbcfixture.h"
#include "testenv.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {
// Returns empty bytes when the file cannot be opened, so a missing file fails the content checks
// below instead of stopping the test.
QByteArray ReadAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole content, so a shorter text written to the same file leaves no tail of the
// previous one. It returns void because it uses ASSERT_TRUE.
void WriteAll(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The expected file with the data source names and the random padding of
// the passwords replaced by placeholders.
const char *const kGolden =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<TabrixDataDiff>\r\n"
    "\t<dsnA>DSN_A</dsnA>\r\n"
    "\t<uidA>ua</uidA>\r\n"
    "\t<pwdA encrypted=\"true\">*</pwdA>\r\n"
    "\t<pluginA>SQLite</pluginA>\r\n"
    "\t<dsnB>DSN_B</dsnB>\r\n"
    "\t<uidB/>\r\n"
    "\t<pwdB encrypted=\"true\">*</pwdB>\r\n"
    "\t<pluginB/>\r\n"
    "\t<bothDb>true</bothDb>\r\n"
    "\t<caseSensitive>false</caseSensitive>\r\n"
    "\t<cssFileName>DBDiff.css</cssFileName>\r\n"
    "\t<matchSchema>false</matchSchema>\r\n"
    "\t<nickNameA>Left &lt;one&gt;</nickNameA>\r\n"
    "\t<nickNameB>Right</nickNameB>\r\n"
    "\t<outputFileName><![CDATA[/tmp/r.htm]]></outputFileName>\r\n"
    "\t<outputTableName>DDResult</outputTableName>\r\n"
    "\t<schemaA/>\r\n"
    "\t<schemaB/>\r\n"
    "\t<useBuiltInCSS>false</useBuiltInCSS>\r\n"
    "\t<generateReportInMultipleFiles>false</generateReportInMultipleFiles>\r\n"
    "\t<selectedTables>\r\n"
    "\t\t<selectedTable>\r\n"
    "\t\t\t<selected>true</selected>\r\n"
    "\t\t\t<fullTableName>t1</fullTableName>\r\n"
    "\t\t\t<fullTableNameB>main.t1</fullTableNameB>\r\n"
    "\t\t\t<fields>\r\n"
    "\t\t\t\t<field>\r\n"
    "\t\t\t\t\t<isPk>true</isPk>\r\n"
    "\t\t\t\t\t<isSelected>true</isSelected>\r\n"
    "\t\t\t\t\t<fieldName>id</fieldName>\r\n"
    "\t\t\t\t</field>\r\n"
    "\t\t\t\t<field>\r\n"
    "\t\t\t\t\t<isPk>false</isPk>\r\n"
    "\t\t\t\t\t<isSelected>false</isSelected>\r\n"
    "\t\t\t\t\t<fieldName>big note</fieldName>\r\n"
    "\t\t\t\t</field>\r\n"
    "\t\t\t</fields>\r\n"
    "\t\t</selectedTable>\r\n"
    "\t\t<selectedTable>\r\n"
    "\t\t\t<selected>false</selected>\r\n"
    "\t\t\t<fullTableName>t2</fullTableName>\r\n"
    "\t\t\t<fullTableNameB>t2</fullTableNameB>\r\n"
    "\t\t\t<fields>\r\n"
    "\t\t\t</fields>\r\n"
    "\t\t</selectedTable>\r\n"
    "\t</selectedTables>\r\n"
    "</TabrixDataDiff>";

// The binary form: the settings, then the pairs.
QByteArray BinaryTemplate(const QString &dsnA, const QString &dsnB, qint32 pairCount, QList<qint64> *boundaries)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // Records the offset just after each field. Callers that only want the bytes pass a null list.
    auto mark = [&] {
        if (boundaries)
            boundaries->append(buffer.pos());
    };
    // The binary fields carry no names, so their order is the format: data source, user, password
    // and plugin of A, then the same four for B. The password is written in plain text here.
    for (const QString &s : {dsnA, QStringLiteral("ua"), QStringLiteral("plain-pw"), QStringLiteral("SQLite"), dsnB,
                             QString(), QString(), QString()}) {
        WriteStringField(buffer, s);
        mark();
    }
    WriteBoolField(buffer, true); // bothDb
    mark();
    WriteBoolField(buffer, false); // caseSensitive
    mark();
    WriteStringField(buffer, QStringLiteral("DBDiff.css"));
    mark();
    WriteBoolField(buffer, false); // matchSchema
    mark();
    // The two nicknames, the output file, the output table and the two schemas, in the order that
    // the XML form also uses.
    for (const QString &s : {QStringLiteral("Old A"), QStringLiteral("Old B"), QStringLiteral("/tmp/old.htm"),
                             QStringLiteral("DDResult"), QString(), QString()}) {
        WriteStringField(buffer, s);
        mark();
    }
    // The last setting. The binary form has no value for generateReportInMultipleFiles, so the
    // loader has to supply one.
    WriteBoolField(buffer, true); // useBuiltInCSS
    mark();
    // The count is written as given, but one pair follows whatever it says. This lets a test claim
    // more pairs than the bytes hold, or a negative number.
    WriteIntField(buffer, pairCount);
    mark();
    WriteBoolField(buffer, true);
    mark();
    // The older form names the table once, and the loader is expected to use that name for both
    // sides.
    WriteStringField(buffer, QStringLiteral("t1"));
    mark();
    // Must agree with the number of names in the loop below, or the template would be corrupt by
    // itself.
    WriteIntField(buffer, 2);
    mark();
    for (const char *name : {"id", "v"}) {
        // Each field is its key flag, its selected flag and its name. Only id is part of the key.
        WriteBoolField(buffer, QByteArray(name) == "id");
        mark();
        WriteBoolField(buffer, true);
        mark();
        WriteStringField(buffer, QString::fromLatin1(name));
        mark();
    }
    return buffer.data();
}
} // namespace

TEST(DataDiffTemplate, XmlRoundTripKeepsEverythingAndHidesPasswords)
{
    FreshSqliteDb a, b;
    TDataDifferentiator engine;
    // The data sources, users, passwords and plugins that the template saves are handed over here;
    // the remaining settings are public members set below.
    ASSERT_TRUE(engine.Connect(a.Dsn(), b.Dsn(), QStringLiteral("ua"), QString(), QStringLiteral("Secret-1"),
                               QStringLiteral("Secret-2"), QStringLiteral("SQLite"), QString(), nullptr));
    engine.bothDb = true;
    engine.cssFileName = QStringLiteral("DBDiff.css");
    // The angle brackets check that element text is escaped on writing and restored on reading.
    engine.nickNameA = QStringLiteral("Left <one>");
    engine.nickNameB = QStringLiteral("Right");
    engine.outputFileName = QStringLiteral("/tmp/r.htm");
    engine.outputTableName = QStringLiteral("DDResult");
    TDFTableHolder t1;
    t1.selected = true;
    t1.fullTableName = QStringLiteral("t1");
    t1.fullTableNameB = QStringLiteral("main.t1");
    t1.fields = {{QStringLiteral("id"), true, true}, {QStringLiteral("big note"), false, false}};
    // Neither selected nor any field is set, so this pair covers the default of false and an empty
    // field list.
    TDFTableHolder t2;
    t2.fullTableName = QStringLiteral("t2");
    t2.fullTableNameB = QStringLiteral("t2");
    engine.GetTablePairs() << t1 << t2;

    const QString file = testenv::NewFolder() + QStringLiteral("/t.ddt");
    QString error;
    ASSERT_TRUE(engine.SaveTemplate(file, &error)) << error.toStdString();
    // The mask keeps the bits for user, group and others and drops the separate owner bits that Qt
    // also reports. The result means that the current user may read and write the file and that
    // group and others may do neither.
    EXPECT_EQ(QFileInfo(file).permissions() & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser);
    QString text = QString::fromUtf8(ReadAll(file));
    EXPECT_FALSE(text.contains(QStringLiteral("Secret-1")));
    EXPECT_FALSE(text.contains(QStringLiteral("Secret-2")));
    // The databases are created for each run, so their data source names must be replaced before
    // the text can be compared with the fixed one.
    text.replace(a.Dsn(), QStringLiteral("DSN_A")).replace(b.Dsn(), QStringLiteral("DSN_B"));
    // Keeps the surrounding tags through the two groups and replaces only the encrypted text,
    // which differs from one save to the next. The pattern also requires the encrypted attribute,
    // so a password written plainly would not be masked.
    text.replace(QRegularExpression(QStringLiteral("(<pwd[AB] encrypted=\"true\">)[^<]*(</pwd[AB]>)")),
                 QStringLiteral("\\1*\\2"));
    // Compared as std::string so that a mismatch is printed as readable text.
    EXPECT_EQ(text.toStdString(), std::string(kGolden));

    TDataDifferentiator back;
    ASSERT_TRUE(back.LoadTemplate(file, &error)) << error.toStdString();
    // Loading also connects, and both connections must exist before they are used in the lines
    // below.
    ASSERT_TRUE(back.ConnectionA() && back.ConnectionB());
    EXPECT_EQ(back.ConnectionA()->Password(), QStringLiteral("Secret-1"));
    EXPECT_EQ(back.ConnectionB()->Password(), QStringLiteral("Secret-2"));
    EXPECT_EQ(back.PluginNameA(), QStringLiteral("SQLite"));
    EXPECT_TRUE(back.bothDb);
    EXPECT_FALSE(back.generateReportInMultipleFiles);
    EXPECT_EQ(back.nickNameA, QStringLiteral("Left <one>"));
    EXPECT_EQ(back.outputFileName, QStringLiteral("/tmp/r.htm"));
    ASSERT_EQ(back.GetTablePairs().size(), 2);
    EXPECT_EQ(back.GetTablePairs().at(0).fullTableNameB, QStringLiteral("main.t1"));
    EXPECT_FALSE(back.GetTablePairs().at(0).fields.at(1).isSelected);
    EXPECT_EQ(back.GetTablePairs().at(1).selected, false);

    // Written again from what was read: the same file but for the padding.
    const QString again = testenv::NewFolder() + QStringLiteral("/t.ddt");
    // Saves what was loaded, so a value that was read but not kept would change the second file.
    ASSERT_TRUE(back.SaveTemplate(again, &error));
    // Only the passwords need masking here, because both files name the same two databases.
    auto masked = [](QString t) {
        return t.replace(QRegularExpression(QStringLiteral("encrypted=\"true\">[^<]*<")), QStringLiteral("*<"));
    };
    EXPECT_EQ(masked(QString::fromUtf8(ReadAll(again))), masked(QString::fromUtf8(ReadAll(file))));
}

// Values that older or hand-written files leave out or write plainly.
TEST(DataDiffTemplate, XmlDefaultsAndPlainPasswords)
{
    FreshSqliteDb a, b;
    const QString file = testenv::NewFolder() + QStringLiteral("/hand.ddt");
    // Leaves out most settings, writes the password without the encrypted attribute and gives an
    // empty name for the table in B.
    WriteAll(file, QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><TabrixDataDiff><dsnA>%1</dsnA>"
                                  "<pwdA>plain pw</pwdA><dsnB>%2</dsnB><selectedTables><selectedTable>"
                                  "<selected>true</selected><fullTableName>x.y</fullTableName><fullTableNameB/>"
                                  "</selectedTable></selectedTables></TabrixDataDiff>")
                       .arg(a.Dsn(), b.Dsn())
                       .toUtf8());
    TDataDifferentiator engine;
    QString error;
    ASSERT_TRUE(engine.LoadTemplate(file, &error)) << error.toStdString();
    // Without the encrypted attribute the text is taken as the password itself, blank included.
    EXPECT_EQ(engine.ConnectionA()->Password(), QStringLiteral("plain pw"));
    // A template without this element loads as true, although an engine that was never loaded
    // starts with false, as the saved file in the test above shows.
    EXPECT_TRUE(engine.generateReportInMultipleFiles);
    ASSERT_EQ(engine.GetTablePairs().size(), 1);
    // An empty name for B falls back to the name used for A.
    EXPECT_EQ(engine.GetTablePairs().first().fullTableNameB, QStringLiteral("x.y"));

    // A side that cannot be reached: read, not connected, the source named.
    const QString bad = testenv::NewFolder() + QStringLiteral("/bad.ddt");
    WriteAll(bad, QStringLiteral("<?xml version=\"1.0\"?><TabrixDataDiff><dsnA>%1</dsnA><dsnB>nowhere_dsn</dsnB>"
                                 "<pwdB>Secret-9</pwdB></TabrixDataDiff>")
                      .arg(a.Dsn())
                      .toUtf8());
    TDataDifferentiator other;
    // The template itself is well formed; loading fails only because side B cannot be connected.
    EXPECT_FALSE(other.LoadTemplate(bad, &error));
    // The exact text is compared, so the password from the file cannot appear in the message.
    EXPECT_EQ(error, QStringLiteral("Connection to nowhere_dsn failed."));
}

TEST(DataDiffTemplate, BinaryFormIsReadConnectedAndSavedAsXml)
{
    FreshSqliteDb a, b;
    const QString file = testenv::NewFolder() + QStringLiteral("/old.ddt");
    WriteAll(file, BinaryTemplate(a.Dsn(), b.Dsn(), 1, nullptr));
    // Others are given read access on purpose, so that the check further down can tell whether
    // rewriting the file takes it away.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    TDataDifferentiator engine;
    QString error;
    ASSERT_TRUE(engine.LoadTemplate(file, &error)) << error.toStdString();
    EXPECT_TRUE(engine.ConnectionA()->connected);
    EXPECT_EQ(engine.ConnectionA()->Password(), QStringLiteral("plain-pw"));
    // This value is not in the binary form, so true is what the loader supplies.
    EXPECT_TRUE(engine.generateReportInMultipleFiles);
    EXPECT_TRUE(engine.useBuiltInCSS);
    EXPECT_EQ(engine.nickNameB, QStringLiteral("Old B"));
    ASSERT_EQ(engine.GetTablePairs().size(), 1);
    const TDFTableHolder &pair = engine.GetTablePairs().first();
    // The single stored name t1 has been used for B as well.
    EXPECT_EQ(pair.fullTableNameB, QStringLiteral("t1"));
    ASSERT_EQ(pair.fields.size(), 2);
    EXPECT_TRUE(pair.fields.at(0).isPk);

    // No SaveTemplate is called here: loading a binary template is what rewrites the file in the
    // XML form.
    const QString xml = QString::fromUtf8(ReadAll(file));
    EXPECT_TRUE(xml.startsWith(QStringLiteral("<?xml"))) << "rewritten as XML";
    EXPECT_FALSE(xml.contains(QStringLiteral("plain-pw")));
    EXPECT_EQ(QFileInfo(file).permissions() & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser);
    // A second engine reads the rewritten file, which shows that the password survived the change
    // from plain text to encrypted text.
    TDataDifferentiator again;
    ASSERT_TRUE(again.LoadTemplate(file, &error)) << error.toStdString();
    EXPECT_EQ(again.ConnectionA()->Password(), QStringLiteral("plain-pw"));
}

// A binary template cut anywhere, or claiming more pairs than its bytes can
// hold, is refused: nothing of it reaches the engine and the file stays.
TEST(DataDiffTemplate, CorruptedBinaryChangesNothing)
{
    FreshSqliteDb a, b;
    QList<qint64> boundaries;
    // A complete, valid template that serves as the source of the cut ones. Its boundaries tell
    // where each field ends.
    const QByteArray whole = BinaryTemplate(a.Dsn(), b.Dsn(), 1, &boundaries);
    QList<QByteArray> variants;
    for (qint64 cut : boundaries) {
        // The last boundary is the end of the template. Cutting there would leave it whole and
        // valid, so it is skipped.
        if (cut < whole.size()) {
            // Cut exactly between two fields: all fields so far are complete and the next one is
            // absent.
            variants << whole.left(cut);
            variants << whole.left(cut + 2); // inside the next field
        }
    }
    // The claimed number of pairs must be checked against the data, since a loader that trusted it
    // would try to make room for two billion pairs.
    variants << BinaryTemplate(a.Dsn(), b.Dsn(), 2000000000, nullptr);
    // A negative count must be refused too, not treated as an empty list.
    variants << BinaryTemplate(a.Dsn(), b.Dsn(), -1, nullptr);
    const QString file = testenv::NewFolder() + QStringLiteral("/cut.ddt");
    for (const QByteArray &bytes : variants) {
        SCOPED_TRACE(bytes.size());
        WriteAll(file, bytes);
        TDataDifferentiator engine;
        // A marker that differs from the nickname in the template, so any setting copied before
        // the whole file has been checked would be noticed.
        engine.nickNameA = QStringLiteral("untouched");
        QString error;
        EXPECT_FALSE(engine.LoadTemplate(file, &error));
        EXPECT_TRUE(error.endsWith(QStringLiteral("It is corrupted"))) << error.toStdString();
        EXPECT_EQ(engine.nickNameA, QStringLiteral("untouched"));
        EXPECT_TRUE(engine.GetTablePairs().isEmpty());
        // No connection may have been opened either, although the data sources come first in the
        // file and are complete in most variants.
        EXPECT_EQ(engine.ConnectionA(), nullptr);
        // The file must keep its bytes, because the rewrite as XML belongs only to a successful
        // load.
        EXPECT_EQ(ReadAll(file), bytes);
    }
}
