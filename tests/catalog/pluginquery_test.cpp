// Plug-in queries without a server: the candidate for a DBMS version, the
// binding of object names into the markers (quotes, backslashes, numbers),
// scrambled SQL, the post-processors and the statement rewrite templates.
#include "catalog/codetemplate.h"
#include "catalog/dbplugin.h"

#include "app/scramble.h"
#include "boxes.h"
#include "dbaccess/typeinfo.h"
#include "plugintestsupport.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <memory>

using namespace plugintest;

namespace {
// Each call writes into a new folder, so the fixed file name never collides with an earlier one.
// Elements looked up in the document belong to it, so the caller has to keep the returned pointer
// while using them.
std::unique_ptr<TDOMDocument> Doc(const QString &xml)
{
    const QString path = WriteFile(testenv::NewFolder(), QStringLiteral("q.xml"), xml);
    auto doc = std::make_unique<TDOMDocument>();
    doc->LoadFromFile(path);
    return doc;
}

TSQLTypeInfo Type(const char *name, const char *prefix, const char *suffix)
{
    TSQLTypeInfo t;
    t.typeName = QString::fromLatin1(name);
    t.literalPrefix = QString::fromLatin1(prefix);
    t.literalSuffix = QString::fromLatin1(suffix);
    return t;
}

// The three types cover the ways a literal can be written: in single quotes, bare, and in double
// quotes. The datatype names in the test queries are looked up in this list.
const QList<TSQLTypeInfo> kTypes = {Type("VARCHAR", "'", "'"), Type("int4", "", ""), Type("qname", "\"", "\"")};

struct Bound {
    QString sql;
    // Counts the message boxes shown while binding, which tells a refusal with a message from a
    // silent one.
    int boxes = 0;
};

// Binds one query without a connection, using the fixed type list as the server's types. The
// recorder is created first so that it sees every box, and the document stays alive until the SQL
// has been copied out.
Bound Bind(const QString &query, const TBindValues &values, bool backslashes = false)
{
    BoxRecorder boxes;
    auto doc = Doc(query);
    TBindTarget target;
    target.types = &kTypes;
    target.backslashEscapes = backslashes;
    const QString sql =
        TDBPlugin::BindParameters(TDBPlugin::FindElement(doc.get(), QStringLiteral("sqlString"), true), values, target);
    return {sql, boxes.Count()};
}

TBindValues Names(const QString &schema, const QString &name)
{
    TBindValues v;
    v.insert(QStringLiteral("Tabrix_SCHEMA"), schema);
    v.insert(QStringLiteral("Tabrix_OBJNAME"), name);
    // Without a schema the full name is the bare name; joining blindly would give ".T".
    v.insert(QStringLiteral("Tabrix_FULLOBJNAME"), schema.isEmpty() ? name : schema + QLatin1Char('.') + name);
    v.insert(QStringLiteral("Tabrix_INDEXNAME"), name);
    return v;
}
} // namespace

// The first candidate whose highest version is not below the server's is taken, so the order in
// the file matters. For 8.5 the limit 8.0 is too low and 9.0 fits; 10.2 passes both and ends at
// the entry without a limit.
TEST(PluginQuery, VersionChoice)
{
    auto doc = Doc(QStringLiteral("<s><query maxMajorVer=\"8\" maxMinorVer=\"0\"/><query maxMajorVer=\"9\" maxMinorVer=\"0\"/>"
                                  "<query id=\"all\"/></s>"));
    const TDOMElement *s = TDBPlugin::FindElement(doc.get(), QStringLiteral("s"), false);
    auto pick = [&](double v) { return s->childNodes.Count() ? TDBPlugin::SelectQueryForVersion(s, v) : nullptr; };
    EXPECT_EQ(pick(8.5), s->childNodes.Item(1));
    EXPECT_EQ(pick(10.2), s->childNodes.Item(2));
    // The limit is inclusive: version 8.0 still gets the query marked 8.0.
    EXPECT_EQ(pick(8.0), s->childNodes.Item(0));
    EXPECT_EQ(pick(0.0), s->childNodes.Item(0));

    auto doc2 = Doc(QStringLiteral("<s><query maxMajorVer=\"8\" maxMinorVer=\"10\"/><query maxMajorVer=\"word\" "
                                   "maxMinorVer=\"1\"/><query maxMajorVer=\"7\"/><query/></s>"));
    const TDOMElement *s2 = TDBPlugin::FindElement(doc2.get(), QStringLiteral("s"), false);
    // Versions are compared as decimal numbers, so a limit of 8 and 10 reads as 8.1, which is
    // below 8.9. The word reads -1 and is passed over too. The third entry has no minor number,
    // counts as unlimited and is taken, although its major number is 7.
    EXPECT_EQ(TDBPlugin::SelectQueryForVersion(s2, TDBPlugin::VersionNumber("8", "9")), s2->childNodes.Item(2));
    // Here 8.1 equals the limit written as 8 and 10, so the first entry fits.
    EXPECT_EQ(TDBPlugin::SelectQueryForVersion(s2, TDBPlugin::VersionNumber("8", "1")), s2->childNodes.Item(0));
    EXPECT_DOUBLE_EQ(TDBPlugin::VersionNumber("word", "1"), -1);
    EXPECT_DOUBLE_EQ(TDBPlugin::VersionNumber("15", "0"), 15.0);

    auto doc3 = Doc(QStringLiteral("<s><query maxMajorVer=\"word\" maxMinorVer=\"1\"/><query maxMajorVer=\"1\" "
                                   "maxMinorVer=\"0\"/></s>"));
    const TDOMElement *s3 = TDBPlugin::FindElement(doc3.get(), QStringLiteral("s"), false);
    EXPECT_EQ(TDBPlugin::SelectQueryForVersion(s3, 0.0), s3->childNodes.Item(1)); // a word reads -1, below 0.0
    EXPECT_EQ(TDBPlugin::SelectQueryForVersion(s3, 5.0), s3->childNodes.Item(1)); // all below: the last
    // With no candidate at all the result is null, so callers have to check before using it.
    auto empty = Doc(QStringLiteral("<s><!-- none --></s>"));
    EXPECT_EQ(TDBPlugin::SelectQueryForVersion(TDBPlugin::FindElement(empty.get(), QStringLiteral("s"), false), 1.0),
              nullptr);
}

// Parameters are taken in order and each fills the next free marker. The table covers quoting,
// numbers, lists of datatypes and the special values; the expected text for a refused binding is
// empty.
TEST(PluginQuery, Binding)
{
    const QStringList sf = {QStringLiteral("Tabrix_SCHEMA"), QStringLiteral("Tabrix_OBJNAME")};
    struct Case {
        // A datatype may list alternatives separated by "|". With "varchar2|varchar" the first is
        // not among the known types, so the second decides the quotes.
        QString query;
        TBindValues values;
        // Says whether the target reads a backslash as an escape. If so, a\'b is bound as
        // 'a\\''b'; if not, a backslash is passed through single.
        bool backslashes;
        // A type without quotes accepts numbers only: 42 is bound, "1 or 1=1" is refused. An
        // output parameter puts in the type's name instead of a value, and a parent value gets its
        // tag appended, so "v" with tag 001 becomes 'v001'.
        QString sql;
    } cases[] = {
        {Query("where s = ? and t = ?", sf), Names("dbo", "T"), false, "where s = 'dbo' and t = 'T'"},
        // An empty schema leaves its marker to the next parameter.
        {Query("where t = ? and x = ?", sf), Names("", "T"), false, "where t = 'T' and x = ?"},
        {Query("from ?", {"Tabrix_FULLOBJNAME"}), Names("dbo", "T"), false, "from 'dbo.T'"},
        {Query("from ?", {"Tabrix_FULLOBJNAME"}), Names("", "T"), false, "from 'T'"},
        {Query("a = ? and b = ?", sf), Names("x", "O'Brien?"), false, "a = 'x' and b = 'O''Brien?'"},
        {Query("a = ?", {"Tabrix_OBJNAME"}, {}, "varchar2|varchar"), Names("", "a\\'b"), true, "a = 'a\\\\''b'"},
        {Query("a = ?", {"Tabrix_OBJNAME"}), Names("", "a\\b"), false, "a = 'a\\b'"},
        // The suffix quote is doubled whichever it is.
        {Query("a = ?", {"Tabrix_OBJNAME"}, {}, "qname"), Names("", "x\"y'"), false, "a = \"x\"\"y'\""},
        {Query("id = ?", {"Tabrix_OBJNAME"}, {}, "int4"), Names("", "42"), false, "id = 42"},
        {Query("id = ?", {"Tabrix_OBJNAME"}, {}, "int4"), Names("", "1 or 1=1"), false, QString()},
        {Query("a = ?", {"Tabrix_OBJNAME"}, {}, "nosuchtype|other"), Names("", "T"), false, QString()},
        {Query("t = ?", {"Tabrix_OutputParam"}, {}, "int4"), Names("", "T"), false, "t = int4"},
        {Query("p = ?", {"Tabrix_PARENTVALUE"}, {}, "int4"), {{"Tabrix_PARENTVALUE", "::DATA::"}}, false, "p = ::DATA::001"},
        {Query("p = ?", {"Tabrix_PARENTVALUE"}), {{"Tabrix_PARENTVALUE", "v"}}, false, "p = 'v001'"},
        {Query("? ?", {"Tabrix_OBJNAME", "Tabrix_SCHEMA"}), Names("s", "T"), false, "'T' 's'"},
        {QStringLiteral("<query><sqlString>x</sqlString></query>"), Names("", "T"), false, QString()},
    };
    for (const Case &c : cases) {
        const Bound b = Bind(c.query, c.values, c.backslashes);
        // The question mark in O'Brien? has to survive as text, because a bound value is not a
        // place for a further parameter.
        EXPECT_EQ(b.sql, c.sql) << c.query.toStdString();
    }
    // The unknown datatype and a missing parameter list say so; a refused number does not ask.
    EXPECT_EQ(Bind(Query("a = ?", {"Tabrix_OBJNAME"}, {}, "nosuchtype"), Names("", "T")).boxes, 1);
    EXPECT_EQ(Bind(QStringLiteral("<query><sqlString>x</sqlString></query>"), Names("", "T")).boxes, 1);
    EXPECT_EQ(Bind(Query("id = ?", {"Tabrix_OBJNAME"}, {}, "int4"), Names("", "x")).boxes, 0);
}

// FillDataMarker looks for the padded form, so binding must produce the same digits. Shorter tags
// are filled up with zeros and longer ones are kept whole, not cut.
TEST(PluginQuery, TagsPaddedToThreeDigits)
{
    // Only the first pair spells out its type; the others take it over.
    for (auto [tag, bound] : {std::pair{"7", "007"}, {"12", "012"}, {"123", "123"}, {"1234", "1234"}}) {
        // The spaces around the tag are deliberate: they must be gone before padding, or " 7 "
        // would already count as three characters.
        const QString q = QStringLiteral("<query><sqlString>p = ?</sqlString><paramList><param position=\"1\" "
                                         "datatype=\"int4\" value=\"Tabrix_PARENTVALUE\" tag=\" %1 \"/></paramList></query>")
                              .arg(QLatin1String(tag));
        EXPECT_EQ(Bind(q, {{"Tabrix_PARENTVALUE", "::DATA::"}}).sql, QStringLiteral("p = ::DATA::") + QLatin1String(bound));
    }
}

TEST(PluginQuery, ScrambledSql)
{
    QString plain = QStringLiteral("select name from t where x = ?");
    QString stored = plain;
    // The stored form is built by reversing the text and then scrambling it, so reading has to
    // undo the two steps in the opposite order.
    std::reverse(stored.begin(), stored.end());
    stored = ApplyPairScramble(stored);
    // The marker is scrambled along with the rest, so the text must be restored before anything is
    // bound. The spaces inside the CDATA section are not part of the stored text and must not
    // reach the result.
    const QString q = QStringLiteral("<query><sqlString encrypted=\"true\"><![CDATA[  %1 ]]></sqlString><paramList>"
                                     "<param position=\"1\" datatype=\"varchar\" value=\"Tabrix_OBJNAME\" tag=\"1\"/>"
                                     "</paramList></query>")
                          .arg(stored);
    EXPECT_EQ(Bind(q, Names("", "T")).sql, QStringLiteral("select name from t where x = 'T'"));
}

// Processor 1 moves a comma from the start of a line to the end of the line before and leaves a
// space in its place, so ", b int" becomes "  b int". Lines that are empty or blank are dropped on
// the way, or the comma would land on one of them.
TEST(PluginQuery, PostProcessors)
{
    EXPECT_EQ(TDBPlugin::PostProcess(QStringLiteral("a int\r\n, b int\r\n"), QStringLiteral("1")),
              QStringLiteral("a int,\r\n  b int\r\n"));
    EXPECT_EQ(TDBPlugin::PostProcess(QStringLiteral("a int\r\n\r\n  \r\n, b int\r\n"), QStringLiteral("1")),
              QStringLiteral("a int,\r\n  b int\r\n"));
    // Processor 2 moves the comma in the same way but also joins the lines, and the last line
    // break goes too.
    EXPECT_EQ(TDBPlugin::PostProcess(QStringLiteral("a int\r\n, b int\r\n"), QStringLiteral("2")),
              QStringLiteral("a int,  b int"));
    EXPECT_EQ(TDBPlugin::PostProcess(QStringLiteral("ab\r\n"), QStringLiteral("3")), QStringLiteral("ab\r\n"));
    // The placeholders become four spaces and a line break. The result also ends in a line break
    // that the input did not have.
    EXPECT_EQ(TDBPlugin::PostProcess(QStringLiteral("x%TabrixVar_TAB%y%TabrixVar_NL%z"), QStringLiteral("1")),
              QStringLiteral("x    y\r\nz\r\n"));
    // With no processor named, even the placeholders stay as they are.
    EXPECT_EQ(TDBPlugin::PostProcess(QStringLiteral("x%TabrixVar_TAB%y"), QString()), QStringLiteral("x%TabrixVar_TAB%y"));
}

TEST(PluginQuery, CodeTemplateRewrites)
{
    // Has to be created before the rewrites, since a statement that does not fit is reported in
    // the log and returned unchanged.
    LogCapture log;
    struct Case {
        // The words of the statement are paired with those of the pattern by position, and what
        // stands at a $ word is carried into the replacement: "myproc" for $p gives "CALL myproc".
        const char *statement, *lookFor, *replaceWith;
        bool caseSensitive;
        // Only spaces separate words. "columns\nfrom" is therefore one word, which leaves three
        // words against four in the pattern, and the statement stays as it was.
        const char *result;
    } cases[] = {
        {"exec myproc", "EXEC $p", "CALL $p", false, "CALL myproc"},
        {"exec myproc", "EXEC $p", "CALL $p", true, "exec myproc"},
        {"show columns from t1", "SHOW $a FROM $b", "SELECT $a FROM $b", false, "SELECT columns FROM t1"},
        {"show columns\nfrom t1", "SHOW $a FROM $b", "SELECT $a FROM $b", false, "show columns\nfrom t1"},
        // "$1" is a prefix of "$10": its first occurrence is replaced, whichever word it belongs to.
        {"x a b", "X $1 $10", "$10 $1", false, "a0 $1"},
        {"EXEC $p", "EXEC $p", "CALL $p", false, "EXEC $p"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RewriteWithTemplate(QString::fromUtf8(c.statement), QString::fromUtf8(c.lookFor),
                                      QString::fromUtf8(c.replaceWith), 1, c.caseSensitive),
                  QString::fromUtf8(c.result))
            << c.statement;
    // The messages are matched letter for letter, so rewording them in the code means changing
    // these two lines as well.
    EXPECT_TRUE(log.Text().contains(QStringLiteral("The first character for paramter is not a $ sign.")));
    EXPECT_TRUE(log.Text().contains(QStringLiteral("the number of tokens were not same. Orginal String = show columns")));

    const QString templates = QStringLiteral(
        "<codeTemplates><t caseSensitive=\"false\" numParams=\"1\"><lookFor>DESCRIBE $t</lookFor>"
        "<replaceWith>PRAGMA table_info($t)</replaceWith></t>"
        "<t caseSensitive=\"true\" numParams=\"x\"><lookFor>DESC $t</lookFor><replaceWith>never $t</replaceWith></t>"
        "</codeTemplates>");
    TDBPlugin plugin(WriteFile(testenv::NewFolder(), QStringLiteral("qsx_t.xml"),
                               MinimalPlugin(QStringLiteral("T"), QStringLiteral("T"), templates)));
    ASSERT_EQ(plugin.GetCodeTemplates().size(), 2);
    // The second template gives "x" as its number of parameters, and a value that is not a number
    // is read as 1.
    EXPECT_EQ(plugin.GetCodeTemplates().at(1)->GetNumParams(), 1);
    // Spaces and line breaks around the statement are ignored and do not appear in the rewritten
    // text. The first word is compared only as a prefix, so "describex a b" also picks this
    // template, but its three words do not fit the two of the pattern.
    EXPECT_EQ(ApplyCodeTemplates(QStringLiteral("  describe child\n"), &plugin), QStringLiteral("PRAGMA table_info(child)"));
    // The first template whose first word starts the statement decides.
    EXPECT_EQ(ApplyCodeTemplates(QStringLiteral("describex a b"), &plugin), QStringLiteral("describex a b"));
    // No template starts this statement, so it comes back exactly as given, with its outer spaces.
    EXPECT_EQ(ApplyCodeTemplates(QStringLiteral(" select 1 "), &plugin), QStringLiteral(" select 1 "));
    // A null plug-in is allowed and means no rewriting, just like a plug-in without templates
    // below.
    EXPECT_EQ(ApplyCodeTemplates(QStringLiteral("describe t"), nullptr), QStringLiteral("describe t"));
    TDBPlugin none(WriteFile(testenv::NewFolder(), QStringLiteral("qsx_n.xml"), MinimalPlugin("N", "N")));
    EXPECT_EQ(ApplyCodeTemplates(QStringLiteral("describe t"), &none), QStringLiteral("describe t"));
}
