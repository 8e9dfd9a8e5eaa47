// Script-function calls: finding and parsing them in task scripts, expanding
// the inline ones in SQL, and writing calls.
#include "automation/functionparser.h"
#include "testenv.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {
// Hands back the full path so that callers can put it straight into a script call. The QFile is
// closed when it goes out of scope, so the bytes are on disk before the path is used.
QString WriteBytes(const QString &folder, const QString &name, const QByteArray &bytes)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}
} // namespace

// Runs ParseScript over one table of scripts and checks its four results together: the returned
// count, the list of calls, the rest text and the error text. A failed parse returns -1 but can
// leave calls in the list, so the list is compared with the expected names and not with the count.
TEST(FunctionParser, ScriptCallsAndRestText)
{
    struct Case {
        const char *script;
        int count;                 // -1: parse failure
        QStringList names;         // of the calls parsed
        QList<QStringList> args;   // their arguments
        const char *rest;          // nullptr: not checked
        const char *error;
    };
    // In the rest text a call is replaced by as many blanks as it has characters. qzsFunc_X("a)b")
    // is 16 characters long, so with the blank that already stood before "tail" the expected text
    // has 17 blanks there. Text outside calls, comments and line ends included, stays as it is.
    const Case cases[] = {
        {"qzsFunc_AutoTerminate()", 1, {"qzsFunc_AutoTerminate"}, {{}}, "                       ", ""},
        {"qzsFunc_RunScript(\"a.sql\", \"b.log\")", 1, {"qzsFunc_RunScript"}, {{"a.sql", "b.log"}}, nullptr, ""},
        // Anything between quoted arguments is dropped; a blank separates as well as a comma.
        {"qzsFunc_X(\"a\" \"b\"junk,\"\")", 1, {"qzsFunc_X"}, {{"a", "b", ""}}, nullptr, ""},
        // A ")" inside quotes belongs to the argument.
        {"-- t\r\nqzsFunc_X(\"a)b\") tail", 1, {"qzsFunc_X"}, {{"a)b"}}, "-- t\r\n                 tail", ""},
        // The search ignores case; the name keeps it as written.
        {"QZSFUNC_autoterminate() qzsfunc_y(\"1\")", 2, {"QZSFUNC_autoterminate", "qzsfunc_y"}, {{}, {"1"}}, nullptr,
         ""},
        {"qzsFunc_X(\"open", -1, {}, {}, nullptr, "Missing closing parenthesis"},
        {"qzsFunc_X(\"only)", -1, {}, {}, nullptr, "Missing closing parenthesis"},
        // Calls parsed before the failure stay in the list.
        {"qzsFunc_A() qzsFunc_B(", -1, {"qzsFunc_A"}, {{}}, nullptr, "Missing closing parenthesis"},
        {"no calls here", 0, {}, {}, "no calls here", ""},
        {"qzsFunc_ without parenthesis", 0, {}, {}, nullptr, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        TFunctionParser parser;
        QString rest;
        EXPECT_EQ(parser.ParseScript(QString::fromUtf8(c.script), &rest), c.count);
        // Must be an ASSERT: the loop below uses the parser's index on names and args, and a
        // longer list would read past their ends.
        ASSERT_EQ(parser.GetCount(), c.names.size());
        for (int i = 0; i < parser.GetCount(); ++i) {
            EXPECT_EQ(parser.GetFunction(i).name, c.names[i]);
            EXPECT_EQ(parser.GetFunction(i).arguments, c.args[i]);
        }
        if (c.rest) {
            EXPECT_EQ(rest, QString::fromUtf8(c.rest));
        }
        EXPECT_EQ(parser.GetErrorText(), QString::fromUtf8(c.error));
    }
}

// No count of calls is too many: a script of 20,000 calls is read whole,
// and 10,001 inline calls are all expanded (none is left as raw text).
TEST(FunctionParser, EveryCallIsParsedAndExpandedHoweverMany)
{
    // The arguments run from 0 to 19999, so the calls differ in length and the last one can be
    // told from the others.
    QString script;
    for (int i = 0; i < 20000; ++i)
        script += QStringLiteral("qzsFunc_A(\"%1\")\n").arg(i);
    TFunctionParser parser;
    QString rest;
    ASSERT_EQ(parser.ParseScript(script, &rest), 20000);
    // Index 19999 holding the argument 19999 shows that the calls are kept in script order and
    // that none was dropped or doubled on the way.
    EXPECT_EQ(parser.GetFunction(19999).arguments, QStringList{QStringLiteral("19999")});
    EXPECT_FALSE(rest.contains(QLatin1String("qzsFunc_")));
    // Blanking keeps the length, so a position in the rest text is the same position in the
    // script.
    EXPECT_EQ(rest.size(), script.size());

    QString sql;
    for (int i = 0; i < 10001; ++i)
        sql += QStringLiteral("qzsFunc_RunNQ(\"a\"),");
    // Counted outside the callback, so that the test sees one query run for one call, even though
    // all the calls are the same text and could have shared a value.
    int runs = 0;
    TInlineContext context;
    // Stands in for the database: the value is the upper-cased name, so "a" becomes "A", and
    // returning true reports success. The third parameter, unused here, is left unnamed.
    context.runNamedQuery = [&](const QString &name, QString *value, QString *) {
        ++runs;
        *value = name.toUpper();
        return true;
    };
    QString expanded;
    EXPECT_TRUE(parser.ExpandInlineFunctions(sql, &expanded, context)) << parser.GetErrorText().toStdString();
    EXPECT_EQ(parser.GetErrorCount(), 0);
    EXPECT_EQ(runs, 10001);
    // The comma stands outside the call and is copied through, which makes "A," the result of one
    // round.
    EXPECT_EQ(expanded, QStringLiteral("A,").repeated(10001));
}

// Checks BuildFunctionCall first against fixed text and then against ParseScript, since the two
// must agree on quoting: whatever one writes, the other has to split into the same arguments.
TEST(FunctionParser, BuildFunctionCallGoldensAndQuotesReadBack)
{
    // The empty parentheses are needed even without arguments, as the parser does not take a bare
    // name for a call.
    EXPECT_EQ(BuildFunctionCall(QStringLiteral("qzsFunc_AutoTerminate")), QStringLiteral("qzsFunc_AutoTerminate()"));
    // A null QString is written as a pair of quotes and not left out, so the number of arguments
    // stays at two.
    EXPECT_EQ(BuildFunctionCall(QStringLiteral("qzsFunc_RunScript"), {QStringLiteral("a b.sql"), QString()}),
              QStringLiteral("qzsFunc_RunScript(\"a b.sql\", \"\")"));
    // Parentheses and commas get no escape; standing inside the quotes is enough.
    EXPECT_EQ(BuildFunctionCall(QStringLiteral("qzsFunc_X"), {QStringLiteral("a),b")}),
              QStringLiteral("qzsFunc_X(\"a),b\")"));
    // What it writes, the parser reads back unchanged.
    const QStringList args = {QStringLiteral("dsn"), QStringLiteral("O'Brien"), QStringLiteral("p)w,x")};
    TFunctionParser parser;
    QString rest;
    ASSERT_EQ(parser.ParseScript(BuildFunctionCall(QStringLiteral("qzsFunc_AutoLogin"), args), &rest), 1);
    EXPECT_EQ(parser.GetFunction(0).arguments, args);
    // A double quote is written twice and read back as one, wherever it
    // stands (an empty argument beside it stays empty).
    const QStringList quoted = {QStringLiteral("dsn"), QStringLiteral("a\"b"), QString(), QStringLiteral("\""),
                                QStringLiteral("s.x.we\"ird.na me\")\"\", \"")};
    // Starts with text in it, so the check for an empty string below proves that a successful
    // build clears the error.
    QString error = QStringLiteral("x");
    const QString call = BuildFunctionCall(QStringLiteral("qzsFunc_AutoLogin"), quoted, &error);
    // An argument that is one double quote becomes four in a row: two for the doubled quote and
    // one on either side as delimiters. The empty argument before it is just the two delimiters,
    // and the parser has to tell these runs apart.
    EXPECT_EQ(call, QStringLiteral("qzsFunc_AutoLogin(\"dsn\", \"a\"\"b\", \"\", \"\"\"\", "
                                   "\"s.x.we\"\"ird.na me\"\")\"\"\"\", \"\"\")"));
    EXPECT_EQ(error, QString());
    TFunctionParser again;
    // The second call matters here. If the quotes of the first were paired wrongly, its end would
    // be found too early or too late and qzsFunc_X would be lost or swallowed.
    ASSERT_EQ(again.ParseScript(QStringLiteral("select 1;\n") + call + QStringLiteral("\nqzsFunc_X(\"y\")"), &rest), 2);
    EXPECT_EQ(again.GetFunction(0).arguments, quoted);
    EXPECT_EQ(again.GetFunction(1).arguments, QStringList{QStringLiteral("y")});
}

TEST(FunctionParser, ContainsFunctionPrefixIsCaseSensitive)
{
    // Unlike ParseScript, which finds the prefix in any case, this check matches only the exact
    // spelling.
    EXPECT_TRUE(ContainsFunctionPrefix(QStringLiteral("select qzsFunc_RunNQ(\"x\")")));
    EXPECT_FALSE(ContainsFunctionPrefix(QStringLiteral("select QZSFUNC_RunNQ(\"x\")")));
}

TEST(FunctionParser, ReadTextFromFileLines)
{
    const QString folder = testenv::NewFolder(QStringLiteral("inline"));
    // The file mixes CR LF and LF line ends and has blanks at both ends. The literal is split
    // after \x9f because the following "e" would otherwise be read as another hex digit of the
    // escape.
    const QString file = WriteBytes(folder, QStringLiteral("t.txt"),
                                    QByteArray("  Gr\xc3\xbc\xc3\x9f" "e\r\nit's\ta tab\nlast  \n\n"));
    struct Case {
        QString line;
        QString value;
    };
    // Line numbers start at 1 and may have blanks around them. A numbered line keeps its own
    // blanks, while -1 gives the whole file trimmed at both ends with its inner line ends
    // untouched. Zero, other negative numbers, text and a line past the end give an empty value.
    const Case cases[] = {
        {"1", QStringLiteral("  Grüße")},
        {" 2 ", QStringLiteral("it's\ta tab")},
        {"3", QStringLiteral("last  ")},
        {"-1", QStringLiteral("Grüße\r\nit's\ta tab\nlast")},
        {"0", QString()},
        {"x", QString()},
        {"-5", QString()},
        {"9", QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        TFunctionParser parser;
        QString out;
        const QString sql = QStringLiteral("[qzsFunc_ReadTextFromFile(\"") + file + QStringLiteral("\", \"") + c.line
                            + QStringLiteral("\")]");
        EXPECT_TRUE(parser.ExpandInlineFunctions(sql, &out));
        EXPECT_EQ(out, QLatin1Char('[') + c.value + QLatin1Char(']'));
        EXPECT_EQ(parser.GetErrorCount(), 0);
    }
    // A missing file or a missing line number is no counted error either.
    TFunctionParser parser;
    QString out;
    EXPECT_TRUE(parser.ExpandInlineFunctions(
        QStringLiteral("a qzsFunc_ReadTextFromFile(\"") + folder + QStringLiteral("/none\", \"1\") b"), &out));
    // The call gives way to nothing and the blanks on both sides of it stay, hence two in a row.
    EXPECT_EQ(out, QStringLiteral("a  b"));
}

TEST(FunctionParser, ValuesAreNeverExpandedAgain)
{
    // A file whose text is itself a call: the call stays text.
    const QString folder = testenv::NewFolder(QStringLiteral("inline"));
    // Two files in a chain: outer.txt holds the call that would read secret.txt. A second round of
    // expansion would bring the text of secret.txt into the SQL.
    const QString secret = WriteBytes(folder, QStringLiteral("secret.txt"), "top secret");
    const QString inner = QStringLiteral("qzsFunc_ReadTextFromFile(\"") + secret + QStringLiteral("\", \"1\")");
    const QString outer = WriteBytes(folder, QStringLiteral("outer.txt"), inner.toUtf8());
    TFunctionParser parser;
    QString out;
    // The call is expanded although it stands inside an SQL string literal; the single quotes
    // around it are kept.
    EXPECT_TRUE(parser.ExpandInlineFunctions(
        QStringLiteral("select 'qzsFunc_ReadTextFromFile(\"") + outer + QStringLiteral("\", \"-1\")'"), &out));
    EXPECT_EQ(out, QStringLiteral("select '") + inner + QStringLiteral("'"));
    EXPECT_FALSE(out.contains(QStringLiteral("top secret")));

    // A named query's value holding a call stays as it came.
    TInlineContext context;
    // The same rule for the other source of values: the callback returns text that is itself a
    // valid call, and it must come out unchanged.
    context.runNamedQuery = [&](const QString &, QString *value, QString *) {
        *value = inner;
        return true;
    };
    EXPECT_TRUE(parser.ExpandInlineFunctions(QStringLiteral("qzsFunc_RunNQ(\"n\") x"), &out, context));
    EXPECT_EQ(out, inner + QStringLiteral(" x"));
}

TEST(FunctionParser, CountedErrorsAndParseFailure)
{
    struct Case {
        QString sql;
        bool ok;
        int errors;
        QString expanded;
        // Compared for equality below, so this is the whole error text and not just a part of it.
        QString errorPart;
    };
    const QString folder = testenv::NewFolder(QStringLiteral("inline"));
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end.
    const QString blob = WriteBytes(folder, QStringLiteral("b.bin"), QByteArray("\x00\x01", 2));
    // A call that fails is replaced by its message while the text around it stays, as with "v "
    // and " and ". Two bad names therefore count 2 and add two lines to the error text. An
    // unclosed call is different: the whole output becomes "Error", without the leading "select
    // 1". A binary file that can be read becomes the placeholder "?".
    const Case cases[] = {
        {QStringLiteral("qzsFunc_ReadFromBinaryFile(\"") + blob + QStringLiteral("\")"), true, 0, QStringLiteral("?"),
         QString()},
        {QStringLiteral("v qzsFunc_ReadFromTextFile(\"") + folder + QStringLiteral("/gone\")"), false, 1,
         QStringLiteral("v Unable to run qzsFunc_ReadFromTextFile. File ") + folder + QStringLiteral("/gone does not exist"),
         QStringLiteral("Unable to run qzsFunc_ReadFromTextFile. File ") + folder + QStringLiteral("/gone not found.\r\n")},
        {QStringLiteral("qzsFunc_ReadFromBinaryFile(\"a\", \"b\")"), false, 1,
         QStringLiteral("qzsFunc_ReadFromBinaryFile expects only one parameter."),
         QStringLiteral("qzsFunc_ReadFromBinaryFile expects only one parameter.\r\n")},
        {QStringLiteral("QZSFUNC_RunNQ(\"x\") and qzsFunc_AutoTerminate()"), false, 2,
         QStringLiteral("Invalid function name encountered and Invalid function name encountered"),
         QStringLiteral("QZSFUNC_RunNQ is an invalid function. Function names are case-sensitive.\r\n"
                        "qzsFunc_AutoTerminate is an invalid function. Function names are case-sensitive.\r\n")},
        {QStringLiteral("qzsFunc_RunNQ(\"a\", \"b\")"), false, 1, QStringLiteral("qzsFunc_RunNQ expects only one parameter."),
         QStringLiteral("qzsFunc_RunNQ expects only one parameter.\r\n")},
        {QStringLiteral("select 1 qzsFunc_RunNQ(\"x"), false, 1, QStringLiteral("Error"),
         QStringLiteral("Missing closing parenthesis")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        TFunctionParser parser;
        QString out;
        EXPECT_EQ(parser.ExpandInlineFunctions(c.sql, &out), c.ok);
        EXPECT_EQ(parser.GetErrorCount(), c.errors);
        EXPECT_EQ(out, c.expanded);
        EXPECT_EQ(parser.GetErrorText(), c.errorPart);
    }
}
