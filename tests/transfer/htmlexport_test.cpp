// HTML export templates (".het") and the page generator on the SQLite3
// driver: the record read and written byte for byte, pages and their links,
// values written as text, and every failure reported as one.
#include "transfer/htmlfmt.h"
#include "transfer/xferhtmldata.h"

#include "app/msgmanager.h"
#include "dbaccess/directdb.h"
#include "debuglogcapture.h"
#include "odbcfixture.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A file that can't be opened gives a text of its own instead of an empty array, so a missing file
// can't pass for an empty one in a comparison.
QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The source folder is compiled in, so the golden files are found whatever the working directory
// is.
QString Golden(const char *name)
{
    return QStringLiteral(TABRIX_TEST_SOURCE_DIR "/tests/transfer/golden/") + QLatin1String(name);
}

// Replaces what the file held and returns the path, so the call can stand where a file name is
// wanted. The bytes are flushed when the local file object closes on return.
QString WriteText(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// The fields of the golden template file.
THTMLFmt GoldenTemplate()
{
    // The password is left unset, so the golden record carries no scrambling marker.
    THTMLFmt t;
    t.headerFile = QStringLiteral("/srv/web/DHeader.inc");
    t.footerFile = QStringLiteral("/srv/web/DFooter.inc");
    t.headerCellTemplate = QStringLiteral("<th bgcolor=\"#000000\"><font color=\"#FFFFFF\"> ::DATA </font></th>");
    t.evenRowTemplate = QStringLiteral("<tr BGCOLOR=\"#FFFFCC\"> ::DATA </tr>");
    t.oddRowTemplate = QStringLiteral("<tr BGCOLOR=\"#FFFFFF\"> ::DATA </tr>");
    t.evenColumnTemplate = QStringLiteral("<td> ::DATA </td>");
    t.oddColumnTemplate = QStringLiteral("<TD CLASS=\"n\">::data</TD>");
    t.targetFolder = QStringLiteral("/srv/web/out");
    t.previousPageImage = QStringLiteral("images/prev.jpg");
    t.nextPageImage = QStringLiteral("images/next.jpg");
    t.filePrefix = QStringLiteral("orders_");
    t.userId = QStringLiteral("report");
    // The two letters outside ASCII take two bytes each in UTF-8, so a mix-up of characters and
    // bytes would shift or damage the record.
    t.dataSource = QStringLiteral("Grüße DSN");
    t.rowsPerPage = 25;
    t.sqlText = QStringLiteral("select id, name from \"my table\" order by id");
    return t;
}
} // namespace

// Reading and writing are checked apart, each against the same golden bytes. A round trip alone
// would miss an error made the same way in both directions.
TEST(HtmlTemplateFile, GoldenRecordReadsAndWritesByteForByte)
{
    THTMLFmt read(Golden("html_template.het"));
    ASSERT_TRUE(read.readFromFile()) << read.LastError().toStdString();
    EXPECT_TRUE(read.SameContent(GoldenTemplate()));

    THTMLFmt written = GoldenTemplate();
    // The output goes to a new folder, so the golden file is only ever read here.
    written.SetTemplateFileName(testenv::NewFolder(QStringLiteral("het")) + QStringLiteral("/t.het"));
    ASSERT_TRUE(written.writeToFile()) << written.LastError().toStdString();
    const QByteArray bytes = ReadBytes(written.fileName);
    // The record is 6312 bytes long and the statement follows it as UTF-8. The record's last four
    // bytes, 6308 to 6311, hold the statement's length.
    EXPECT_EQ(bytes.size(), 6312 + written.sqlText.toUtf8().size());
    EXPECT_EQ(bytes, ReadBytes(Golden("html_template.het")));
}

TEST(HtmlTemplateFile, PasswordsAreScrambledMarkedAndKeptFromOthers)
{
    const QString folder = testenv::NewFolder(QStringLiteral("het"));
    // A file written before passwords were scrambled: plain, no marker; a
    // field filled to its last byte has no terminator.
    THTMLFmt plain(Golden("html_plain_password.het"));
    ASSERT_TRUE(plain.readFromFile());
    EXPECT_EQ(plain.password, QStringLiteral("plain-secret"));
    // With no terminator, the reader has to stop at the field's width of 512 bytes and not run on
    // into the bytes of the next field.
    EXPECT_EQ(plain.targetFolder, QString(512, QLatin1Char('x')));
    EXPECT_EQ(plain.filePrefix, QStringLiteral("orders_"));
    // The value -1 puts the whole result on one page, so a reader has to keep it as a signed
    // number.
    EXPECT_EQ(plain.rowsPerPage, -1);

    struct Case {
        const char *name;
        // 48 characters is the longest password that fits; the test of refused values below uses
        // 49. In that case no room is left for a terminator, so the length has to come from the
        // field's width.
        QString password;
    } cases[] = {{"short", QStringLiteral("s3cret")},
                 {"48 characters fill the field whole", QString(48, QLatin1Char('p'))},
                 {"quotes and blanks", QStringLiteral("a \"b\" 'c'")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        THTMLFmt t = GoldenTemplate();
        t.password = c.password;
        t.SetTemplateFileName(folder + QStringLiteral("/pwd.het"));
        ASSERT_TRUE(t.writeToFile()) << t.LastError().toStdString();
        const QFile::Permissions others =
            QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
        // Reading and writing must be off for group and others, since the file now carries a
        // password, even if scrambled. Execute bits are not looked at.
        EXPECT_EQ(QFileInfo(t.fileName).permissions() & others, QFile::Permissions());
        const QByteArray bytes = ReadBytes(t.fileName);
        // The whole file is searched and not just the password field, so a copy left anywhere else
        // in the record would show too.
        EXPECT_FALSE(bytes.contains(c.password.toUtf8()));
        // The marker tells a reader to unscramble the password. The older file read above has
        // none, and its password is taken as it stands.
        EXPECT_EQ(bytes.mid(THTMLFmt::kReservedOffset, 24), QByteArray(THTMLFmt::kScrambledPasswordMarker));
        THTMLFmt back(t.fileName);
        ASSERT_TRUE(back.readFromFile());
        EXPECT_EQ(back.password, c.password);
        EXPECT_TRUE(back.SameContent(t));
    }
    // No password: no marker, and the file keeps the usual permissions.
    THTMLFmt none = GoldenTemplate();
    none.SetTemplateFileName(folder + QStringLiteral("/none.het"));
    ASSERT_TRUE(none.writeToFile());
    // The reserved bytes stay zero, so a template without a password can't be taken for one that
    // holds a scrambled password.
    EXPECT_EQ(ReadBytes(none.fileName).mid(THTMLFmt::kReservedOffset, 24), QByteArray(24, '\0'));

    // A connection string is stored without its password.
    THTMLFmt cs = GoldenTemplate();
    // The semicolon inside the braces belongs to the password. Splitting at each semicolon would
    // leave "y}" behind in the stored text.
    cs.dataSource = QStringLiteral("DSN=web;PWD={x;y};UID=r");
    cs.SetTemplateFileName(folder + QStringLiteral("/cs.het"));
    ASSERT_TRUE(cs.writeToFile());
    THTMLFmt csBack(cs.fileName);
    ASSERT_TRUE(csBack.readFromFile());
    // Taking out the password rebuilds the string, which is why it now ends with a semicolon that
    // the original did not have.
    EXPECT_EQ(csBack.dataSource, QStringLiteral("DSN=web;UID=r;"));
    // One without a password is written back as it was read, read and
    // written again any number of times.
    for (const QString &text : {QStringLiteral("Driver=SQLite3;Database=/tmp/a.db"), QStringLiteral("DSN=web;UID=r;")}) {
        SCOPED_TRACE(text.toStdString());
        THTMLFmt kept = GoldenTemplate();
        kept.dataSource = text;
        kept.SetTemplateFileName(folder + QStringLiteral("/kept.het"));
        // The second round writes what the first one read. A writer that added a semicolon each
        // time, or dropped one, would be caught on one of the two texts: the first has none at its
        // end, the second has one.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(kept.writeToFile());
            THTMLFmt back(kept.fileName);
            ASSERT_TRUE(back.readFromFile());
            EXPECT_EQ(back.dataSource, text);
            kept = back;
        }
    }
}

TEST(HtmlTemplateFile, BadFilesAndValuesAreRefused)
{
    const QString folder = testenv::NewFolder(QStringLiteral("het"));
    // The damaged files are made from a good one, so each differs from a readable file in a single
    // respect.
    const QByteArray golden = ReadBytes(Golden("html_template.het"));
    QByteArray negative = golden;
    // These four bytes hold the statement length. All bits set make it -1 as a signed 32-bit
    // number, whatever the byte order.
    negative[6308] = '\xFF';
    negative[6309] = '\xFF';
    negative[6310] = '\xFF';
    negative[6311] = '\xFF';
    struct FileCase {
        const char *name;
        // Cutting 3 bytes off the end leaves a length that promises more text than is there.
        // Cutting at 4000 ends the file inside the 6312-byte record, before the length is reached.
        QByteArray bytes;
        QString logLine;
    } files[] = {
        {"cut inside the statement", golden.left(golden.size() - 3),
         QStringLiteral("Unexpected number of bytes read from the file. Inside THTMLFmt::readFromFile")},
        {"cut inside the record", golden.left(4000),
         QStringLiteral("Unexpected number of bytes read from the file. Inside THTMLFmt::readFromFile")},
        {"negative statement length", negative,
         QStringLiteral("Unexpected number of bytes read from the file. Inside THTMLFmt::readFromFile")},
    };
    for (const FileCase &c : files) {
        SCOPED_TRACE(c.name);
        // The capture has to exist before the read, or the logged line would be missed. It is made
        // anew for each case, so a line from an earlier case can't satisfy the check.
        DebugLogCapture log;
        THTMLFmt t(WriteText(folder + QStringLiteral("/bad.het"), c.bytes));
        EXPECT_FALSE(t.readFromFile());
        EXPECT_EQ(t.LastError(), c.logLine);
        EXPECT_TRUE(log.Text().contains(c.logLine));
    }
    {
        THTMLFmt missing(folder + QStringLiteral("/missing.het"));
        EXPECT_FALSE(missing.readFromFile());
        EXPECT_TRUE(missing.LastError().startsWith(QStringLiteral("Either the HTML template file name is empty")));
        // A template made without a name can't be saved until SetTemplateFileName has been called,
        // and the refusal has a message of its own.
        THTMLFmt unnamed;
        EXPECT_FALSE(unnamed.writeToFile());
        EXPECT_EQ(unnamed.LastError(), QStringLiteral("File name for HTML Export template is empty. Cannot save."));
    }

    // A value whose UTF-8 form overflows its field is refused by name, and
    // the earlier file stays as it was.
    const QString target = WriteText(folder + QStringLiteral("/keep.het"), golden);
    struct ValueCase {
        const char *name;
        // A pointer to member lets one loop put the value into a different field for each case.
        QString THTMLFmt::*field;
        // Limits count UTF-8 bytes and not characters: 129 characters of U+00FC take 258 bytes.
        QString value;
        const char *named;
    } values[] = {
        {"header of 513 bytes", &THTMLFmt::headerFile, QString(513, QLatin1Char('h')), "header file"},
        {"257 two-byte characters", &THTMLFmt::nextPageImage, QString(129, QChar(0xFC)), "next page image"},
        {"prefix of 33 bytes", &THTMLFmt::filePrefix, QString(33, QLatin1Char('p')), "file prefix"},
        {"user of 65 bytes", &THTMLFmt::userId, QString(65, QLatin1Char('u')), "user name"},
        {"password of 49 characters", &THTMLFmt::password, QString(49, QLatin1Char('w')), "password"},
    };
    for (const ValueCase &c : values) {
        SCOPED_TRACE(c.name);
        THTMLFmt t = GoldenTemplate();
        t.*(c.field) = c.value;
        t.SetTemplateFileName(target);
        EXPECT_FALSE(t.writeToFile());
        EXPECT_TRUE(t.LastError().contains(QLatin1String(c.named))) << t.LastError().toStdString();
        // The target already holds a good template, so a refused value has to be found before that
        // file is emptied or replaced.
        EXPECT_EQ(ReadBytes(target), golden);
    }
}

// Gives each test a fresh SQLite database and an empty page folder, together with helpers to fill
// the table, build a working template and look at the pages that come out.
class HtmlPublish : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running on a missing table. The blank
        // in the table name forces the statements to quote it, and 700 characters leave room for
        // the 600-character value used below.
        ASSERT_EQ(m_lite.Exec(QStringLiteral("create table \"my table\" (a integer, b integer, name varchar(700), "
                                             "note text, primary key (a, b))")),
                  QString());
        m_folder = testenv::NewFolder(QStringLiteral("pages"));
    }

    // Sets the table to exactly this many rows, whatever it held before, so a test can call it
    // once per case.
    void Rows(int count)
    {
        ASSERT_EQ(m_lite.Exec(QStringLiteral("delete from \"my table\"")), QString());
        QString sql = QStringLiteral("insert into \"my table\" values ");
        // Each arg call fills the lowest number left, in both places where %2 stands. For i = 2
        // this adds ",(2, 2, 'Row 2', 'note 2')"; only the first row goes without the comma.
        for (int i = 1; i <= count; ++i)
            sql += QStringLiteral("%1(%2, %3, 'Row %2', 'note %2')").arg(i > 1 ? QStringLiteral(",") : QString()).arg(i).arg(i % 3);
        // With no rows the text would end after "values", which is not valid SQL, so the table is
        // just left empty.
        if (count > 0) {
            ASSERT_EQ(m_lite.Exec(sql), QString());
        }
    }

    // The even and odd markup differ on purpose, so a test can tell which was used. Counting
    // starts at the even one: column a gets the plain cell and name gets the one with a class.
    THTMLFmt Template(int rowsPerPage) const
    {
        THTMLFmt t;
        t.headerCellTemplate = QStringLiteral("<th>::DATA</th>");
        t.evenRowTemplate = QStringLiteral("<tr class=\"e\">::DATA</tr>");
        t.oddRowTemplate = QStringLiteral("<tr class=\"o\">::DATA</tr>");
        t.evenColumnTemplate = QStringLiteral("<td>::DATA</td>");
        t.oddColumnTemplate = QStringLiteral("<TD CLASS=\"n\">::data</TD>");
        t.targetFolder = m_folder;
        t.filePrefix = QStringLiteral("web_");
        t.userId = QStringLiteral("tester");
        t.dataSource = m_lite.Dsn();
        t.rowsPerPage = rowsPerPage;
        // The order is fixed, so a test can say which row lands on which page.
        t.sqlText = QStringLiteral("select a, name from \"my table\" order by a");
        return t;
    }

    // Sorted by name, which puts the numbered pages before web_pLast.htm, as digits sort ahead of
    // letters. The expected lists rely on this order.
    QStringList Files() const { return QDir(m_folder).entryList(QDir::Files, QDir::Name); }
    // A page that was not written reads as "<missing>", so checks for its content fail instead of
    // crashing.
    QString Page(const QString &name) const
    {
        return QString::fromUtf8(ReadBytes(m_folder + QLatin1Char('/') + name));
    }
    // A connection of the test's own, to be lent to Publish in place of the one it opens from the
    // template.
    std::unique_ptr<TDirectDB> Open() const
    {
        return std::make_unique<TDirectDB>(nullptr, QStringLiteral("tester"), QString(), m_lite.Dsn(), true, false);
    }

    FreshSqliteDb m_lite;
    QString m_folder;
};

TEST_F(HtmlPublish, PagesAndTheirLinks)
{
    // The %1 is filled with the file that the link leads to. The links to the first and last page
    // always lead to the same files, so they are written out.
    const QString next = QStringLiteral(" <a href=\"%1\">Next page </a> |");
    const QString last = QStringLiteral(" <a href=\"web_pLast.htm\">Last page </a> |");
    const QString first = QStringLiteral(" <a href=\"web_p1.htm\">First page </a> |");
    const QString prev = QStringLiteral(" <a href=\"%1\">Prev page </a> |");
    struct Case {
        const char *name;
        int rows;
        int perPage;
        // The last page is called pLast and not by its number. For 50 rows at 25 the second page
        // is full and still the last, so its name depends on knowing that no row follows. Without
        // rows there is only web_p1.htm, since no last page is ever reached.
        QStringList files;
    } cases[] = {
        {"60 rows at 25", 60, 25, {"web_p1.htm", "web_p2.htm", "web_pLast.htm"}},
        {"50 rows at 25: no empty page", 50, 25, {"web_p1.htm", "web_pLast.htm"}},
        {"all on one page", 60, -1, {"web_pLast.htm"}},
        {"one row at 1", 1, 1, {"web_pLast.htm"}},
        {"no rows", 0, 25, {"web_p1.htm"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rows(c.rows);
        // Removes the pages of the case before, which would otherwise be counted with the new
        // ones.
        for (const QString &f : Files())
            QFile::remove(m_folder + QLatin1Char('/') + f);
        QStringList progress;
        // The lambda keeps a reference to the list, so the list is declared first and outlives the
        // publisher.
        TXFerHTMLData publisher([&](const QString &text) { progress << text; });
        // A null connection makes the publisher open its own from the template's data source,
        // hence the first progress text checked below.
        ASSERT_TRUE(publisher.Publish(Template(c.perPage), nullptr)) << publisher.LastError().toStdString();
        EXPECT_EQ(Files(), c.files);
        QStringList written;
        for (const QString &f : c.files)
            written << m_folder + QLatin1Char('/') + f;
        EXPECT_EQ(publisher.WrittenFiles().size(), c.files.size());
        // Slot 1 is expected to hold one part per page, joined by "|||". With a single page there
        // is no separator and the split gives one part.
        EXPECT_EQ(TMessageManager::GetInstance()->Slot(1).split(QStringLiteral("|||")).size(), c.files.size());
        EXPECT_EQ(progress.first(), QStringLiteral("Establishing database connection."));
        // An empty result still gives a page, with a message in place of rows and no links. The
        // checks further down count on rows, so the case ends here.
        if (c.rows == 0) {
            const QString page = Page(QStringLiteral("web_p1.htm"));
            EXPECT_TRUE(page.contains(QStringLiteral("<tr><td>Query did not return any records </td>\r\n</tr>\r\n")));
            EXPECT_FALSE(page.contains(QStringLiteral("<a href")));
            continue;
        }
        // Progress counts pages by number even where the file is named pLast: the last text for 60
        // rows at 25 says 3.
        EXPECT_EQ(progress.last(), QStringLiteral("Processing page number %1").arg(c.files.size()));
        // With a single page this is web_pLast.htm and not a page numbered 1.
        const QString p1 = Page(c.files.first());
        if (c.files.size() == 3) {
            const QString p2 = Page(QStringLiteral("web_p2.htm"));
            const QString pl = Page(QStringLiteral("web_pLast.htm"));
            EXPECT_TRUE(p1.contains(next.arg(QStringLiteral("web_p2.htm")) + QStringLiteral("\r\n") + last));
            EXPECT_FALSE(p1.contains(QStringLiteral("First page")));
            // A middle page has the links in the order first, previous, next, last. From page 2 of
            // 3 the next link already has to use the name web_pLast.htm.
            EXPECT_TRUE(p2.contains(first + QStringLiteral("\r\n") + prev.arg(QStringLiteral("web_p1.htm"))
                                    + QStringLiteral("\r\n") + next.arg(QStringLiteral("web_pLast.htm"))
                                    + QStringLiteral("\r\n") + last));
            EXPECT_TRUE(pl.contains(first + QStringLiteral("\r\n") + prev.arg(QStringLiteral("web_p2.htm"))));
            EXPECT_FALSE(pl.contains(QStringLiteral("Next page")));
            // 60 rows at 25 fill two pages and leave 60 - 2 x 25 = 10 for the last.
            EXPECT_EQ(p1.count(QStringLiteral("<tr class=")), 25);
            EXPECT_EQ(pl.count(QStringLiteral("<tr class=")), 10);
            // Rows alternate from the even markup on every page.
            EXPECT_TRUE(p2.contains(QStringLiteral("<tr class=\"e\"><td>26</td><TD CLASS=\"n\">Row 26</TD></tr>")));
            // Counting starts again on each page: row 26 is the first on page 2 and gets the even
            // markup. A count running on from page 1 would give it the odd one.
            EXPECT_TRUE(p2.contains(QStringLiteral("<tr class=\"o\"><td>27</td>")));
        } else if (c.files.size() == 2) {
            EXPECT_TRUE(p1.contains(next.arg(QStringLiteral("web_pLast.htm"))));
            EXPECT_TRUE(Page(QStringLiteral("web_pLast.htm")).contains(prev.arg(QStringLiteral("web_p1.htm"))));
        } else {
            EXPECT_FALSE(p1.contains(QStringLiteral("<a href")));
            EXPECT_EQ(p1.count(QStringLiteral("<tr class=")), c.rows);
            // The row for the links is written even when there are none. Its colspan is the number
            // of result columns, here 2.
            EXPECT_TRUE(p1.contains(QStringLiteral("<tr><td align=\"center\" colspan=\"2\"> \r\n</td></tr>\r\n")));
        }
        // The default header and footer frame every page.
        EXPECT_TRUE(p1.startsWith(QStringLiteral("<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n")));
        EXPECT_TRUE(p1.endsWith(QStringLiteral("</table></center></div></body></html>\r\n")));
        // The header cells carry the column labels of the result, put into the header cell markup
        // of the template.
        EXPECT_TRUE(p1.contains(QStringLiteral("<tr>\r\n<th>a</th>\r\n<th>name</th>\r\n</tr>\r\n")));
    }
}

TEST_F(HtmlPublish, ValuesAreTextAndMarkupIsKept)
{
    // The digits stand at positions 591 to 600, past the cut at 516, so they must not show up in
    // the page.
    const QString long600 = QString(590, QLatin1Char('v')) + QStringLiteral("0123456789");
    // Covers three rows: markup with surrounding blanks and a tab, NULL with text outside ASCII up
    // to a character beyond 16 bits, and an overlong value with quotes.
    ASSERT_EQ(m_lite.Exec(QStringLiteral("insert into \"my table\" values (1, 1, '<script>alert(1)</script>', "
                                         "'  a & b\t'), (2, 1, NULL, 'Grüße 数据 😀'), (3, 1, '%1', '\"q\"')")
                              .arg(long600)),
              QString());
    THTMLFmt t = Template(-1);
    // The label itself holds markup. It comes from the statement and not from the template, so it
    // has to be escaped like a value.
    t.sqlText = QStringLiteral("select name as \"<b>label</b>\", note from \"my table\" order by a");
    t.firstPageImage = QStringLiteral("   ");
    TXFerHTMLData publisher;
    ASSERT_TRUE(publisher.Publish(t, nullptr)) << publisher.LastError().toStdString();
    const QString page = Page(QStringLiteral("web_pLast.htm"));
    struct Case {
        const char *name;
        // The row and cell markup around each value matters too: name is the even column and note
        // the odd one, and the NULL stands in the second row, which gets the odd row markup.
        QString expected;
    } cases[] = {
        {"markup in a value", QStringLiteral("<td>&lt;script&gt;alert(1)&lt;/script&gt;</td>")},
        {"ampersand, blanks and tab trimmed", QStringLiteral("<TD CLASS=\"n\">a &amp; b</TD>")},
        {"NULL is an empty cell", QStringLiteral("<tr class=\"o\"><td></td><TD CLASS=\"n\">Grüße 数据 😀</TD></tr>")},
        {"600 characters cut to 516", QStringLiteral("<td>") + long600.left(516) + QStringLiteral("</td>")},
        {"quotes in a value", QStringLiteral("<TD CLASS=\"n\">&quot;q&quot;</TD>")},
        {"a column label is text too", QStringLiteral("<th>&lt;b&gt;label&lt;/b&gt;</th>")},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(page.contains(c.expected)) << c.name;
    // One character more than the limit must not appear; the check for 516 characters in the list
    // above shows that no fewer are kept.
    EXPECT_FALSE(page.contains(long600.left(517)));
    EXPECT_TRUE(QFile::exists(m_folder + QStringLiteral("/web_pLast.htm")));

    struct Replace {
        // The placeholder is found in either letter case and only its first occurrence is
        // replaced. Markup without a placeholder comes back unchanged and the value is left out;
        // empty markup stays empty.
        QString markup;
        QString value;
        QString expected;
    } replaces[] = {
        {QStringLiteral("<TD CLASS=\"n\">::data</TD>"), QStringLiteral("V"), QStringLiteral("<TD CLASS=\"n\">V</TD>")},
        {QStringLiteral("<td>::DATA ::DATA</td>"), QStringLiteral("x"), QStringLiteral("<td>x ::DATA</td>")},
        {QStringLiteral("<TD>none</TD>"), QStringLiteral("x"), QStringLiteral("<TD>none</TD>")},
        {QString(), QStringLiteral("x"), QString()},
    };
    for (const Replace &r : replaces)
        EXPECT_EQ(TXFerHTMLData::ReplaceData(r.markup, r.value), r.expected);
}

TEST_F(HtmlPublish, ImageLinksAndIncludeFiles)
{
    // Three rows at one per page make three pages, so page 2 is a middle page with links in both
    // directions.
    Rows(3);
    // The line ends with a bare line feed and the last line has no end at all. On the page both
    // have to come out as CR LF.
    const QString header = WriteText(m_folder + QStringLiteral("/head.inc"), "<html><body>\n<table>");
    const QString footer = WriteText(m_folder + QStringLiteral("/foot.inc"), "</table>\r\n</body></html>");
    // The pages go to a folder apart from the two include files, so the count at the end sees
    // pages only.
    const QString out = testenv::NewFolder(QStringLiteral("pages-out"));
    THTMLFmt t = Template(1);
    t.targetFolder = out;
    t.headerFile = header;
    t.footerFile = footer;
    t.firstPageImage = QStringLiteral("images/first.png");
    // A quote in the path would end the src attribute early, so it has to be written as &quot;,
    // and the ampersand as &amp;.
    t.previousPageImage = QStringLiteral("img/a\"b&c.png");
    // An image path of blanks counts as none, and the link falls back to its text.
    t.nextPageImage = QStringLiteral("   ");
    TXFerHTMLData publisher;
    ASSERT_TRUE(publisher.Publish(t, nullptr)) << publisher.LastError().toStdString();
    const QString p2 = QString::fromUtf8(ReadBytes(out + QStringLiteral("/web_p2.htm")));
    EXPECT_TRUE(p2.startsWith(QStringLiteral("<html><body>\r\n<table>\r\n<tr>\r\n")));
    EXPECT_TRUE(p2.endsWith(QStringLiteral("</td></tr>\r\n</table>\r\n</body></html>\r\n")));
    EXPECT_TRUE(p2.contains(QStringLiteral(" <a href=\"web_p1.htm\"><img src=\"images/first.png\" alt=\"First page\" "
                                           "border=\"0\"> </a> ")));
    EXPECT_TRUE(p2.contains(QStringLiteral(" <a href=\"web_p1.htm\"><img src=\"img/a&quot;b&amp;c.png\" "
                                           "alt=\"Prev page\" border=\"0\" > </a> ")));
    EXPECT_TRUE(p2.contains(QStringLiteral(" <a href=\"web_pLast.htm\">Next page </a> |")));
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 3);
}

TEST_F(HtmlPublish, FailuresAreReportedWithTheirReason)
{
    Rows(5);
    // Lent to some of the cases and used once more after them, to show that failures leave it
    // usable.
    auto lent = Open();
    ASSERT_TRUE(lent->connected);
    // Disconnected again at once, for the case where the lent connection is not connected.
    auto disconnected = Open();
    disconnected->Disconnect(true);
    // A folder that cannot hold files, whoever runs the test: a plain file.
    const QString notAFolder = WriteText(testenv::NewFolder(QStringLiteral("plain")) + QStringLiteral("/file"), "x");

    struct Case {
        const char *name;
        // Alters one thing in a template that otherwise works, so the failure can only come from
        // that change or from the connection lent.
        std::function<void(THTMLFmt &)> change;
        TDirectDB *connection;
        QString reason;
    } cases[] = {
        {"failing statement", [](THTMLFmt &t) { t.sqlText = QStringLiteral("select * from no_such_table"); },
         nullptr, QStringLiteral("The query could not be run: ")},
        {"statement without columns", [](THTMLFmt &t) { t.sqlText = QStringLiteral("delete from \"my table\" where 0"); },
         lent.get(), QStringLiteral("The query did not return any data")},
        {"missing header file", [this](THTMLFmt &t) { t.headerFile = m_folder + QStringLiteral("/none.inc"); },
         nullptr, QStringLiteral("Could not find HTML header file")},
        {"missing footer file", [this](THTMLFmt &t) { t.footerFile = m_folder + QStringLiteral("/none.inc"); },
         lent.get(), QStringLiteral("Could not find HTML footer file")},
        {"rows per page 0", [](THTMLFmt &t) { t.rowsPerPage = 0; }, nullptr,
         QStringLiteral("The number of records per page must be above 0")},
        {"rows per page -2", [](THTMLFmt &t) { t.rowsPerPage = -2; }, nullptr,
         QStringLiteral("The number of records per page must be above 0")},
        {"prefix leaving the folder", [](THTMLFmt &t) { t.filePrefix = QStringLiteral("../up"); }, nullptr,
         QStringLiteral("may not hold")},
        {"prefix with a slash", [](THTMLFmt &t) { t.filePrefix = QStringLiteral("sub/x"); }, nullptr,
         QStringLiteral("may not hold")},
        {"unwritable folder", [&](THTMLFmt &t) { t.targetFolder = notAFolder; }, nullptr,
         QStringLiteral("Could not create the page file ")},
        {"missing folder", [this](THTMLFmt &t) { t.targetFolder = m_folder + QStringLiteral("/no/such"); }, nullptr,
         QStringLiteral("Could not create the page file ")},
        {"lent connection not connected", [](THTMLFmt &) {}, disconnected.get(),
         QStringLiteral("Database connection has not been established")},
        {"no such data source", [](THTMLFmt &t) { t.dataSource = QStringLiteral("no-such-dsn"); }, nullptr,
         QStringLiteral("Could not connect to the data source \"no-such-dsn\"")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears away pages from the case before, so the check for leftover pages speaks of this
        // case alone.
        for (const QString &f : Files())
            QFile::remove(m_folder + QLatin1Char('/') + f);
        THTMLFmt t = Template(2);
        c.change(t);
        TXFerHTMLData publisher;
        EXPECT_FALSE(publisher.Publish(t, c.connection));
        EXPECT_TRUE(publisher.LastError().startsWith(c.reason) || publisher.LastError().contains(c.reason))
            << publisher.LastError().toStdString();
        // A failed run must leave no page in the folder, even where the fault only shows after the
        // connection is made.
        EXPECT_TRUE(Files().filter(QStringLiteral(".htm")).isEmpty()) << Files().join(' ').toStdString();
    }
    // The lent connection is still good and not left busy.
    EXPECT_FALSE(lent->IsBusy());
    TXFerHTMLData publisher;
    EXPECT_TRUE(publisher.Publish(Template(2), lent.get())) << publisher.LastError().toStdString();
    // The five rows are still there, since the delete statement among the cases matches none. At 2
    // per page they make pages of 2, 2 and 1 rows.
    EXPECT_EQ(Files().size(), 3);
}
