/*
 * Drives a live query window through its editor, page list, open, save and drop paths, and checks
 * what the user would see and which bytes reach the disk. One editor shows whichever page is
 * current, so many tests switch away and back to prove that text, caret, selection, encoding, line
 * end or modified flag was kept for the page. Answers to message boxes are queued before the
 * action that asks, and the logged requests are read afterwards. Tests that touch files work in
 * folders obtained from testenv::NewFolder and compare raw bytes, so encoding and line ends count.
 * Line end detection is tested on its own, without a window.
 */
#include "query/ui/querywindow_support.h"

#include "query/scriptfile.h"

#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>

using namespace querytest;

namespace {

// These are the values handed to boxes.QueueAnswer, and each must be queued before the call that
// raises the question.
constexpr int kYes = 0;
constexpr int kNo = 1;

// A file that cannot be opened yields a marker instead of empty bytes, so a save that wrote
// nothing cannot pass for an empty file.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

// The ASSERT leaves only this helper, so a test goes on after a failed open. The file is closed
// when f goes out of scope, which puts the bytes on disk before the window reads them.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// Page numbers are zero-based here, while the entries in the list count from one: Show(0) brings
// up the page labelled #1.
class QueryPagesTest : public QueryWindowTest
{
protected:
    // Three pages holding "one", "two", "three"; page 3 shown.
    void ThreePages()
    {
        window->txtQuery->setText(QStringLiteral("one"));
        window->AddQueryPage();
        window->txtQuery->setText(QStringLiteral("two"));
        window->AddQueryPage();
        window->txtQuery->setText(QStringLiteral("three"));
        // Filling the pages marks them as modified. The flag is cleared both in each stored page
        // and in the editor, which holds the state of the page on show, so that later steps start
        // from unmodified pages.
        for (TQuerySet *p : window->QueryPages()->querySets)
            p->modified = false;
        window->txtQuery->setModified(false);
    }
    void Show(int index)
    {
        // Setting the index in code does not emit QComboBox::activated, the signal for a user's
        // choice, so the click handler is called by hand.
        window->cmbQueries->setCurrentIndex(index);
        window->QueryPages()->cmbQueriesClick();
    }
    // With no request logged this gives an empty string, so a text check fails cleanly instead of
    // reading from an empty list.
    QString Last() const { return boxes.Requests().isEmpty() ? QString() : boxes.Requests().last().text; }
};

} // namespace

TEST_F(QueryPagesTest, DeletingPages)
{
    ThreePages();
    Show(0);
    window->QueryPages()->DeleteQueryPage(0); // the first: the former second shows
    ASSERT_EQ(window->QueryPages()->querySets.size(), 2);
    EXPECT_EQ(window->txtQuery->text(), QStringLiteral("two"));
    EXPECT_EQ(window->QueryPages()->currentPage, 0);

    // The pages left are "two" and "three". Showing index 1 first makes the deleted page both the
    // current and the last one, so the index has to step back to 0.
    Show(1);
    window->QueryPages()->DeleteQueryPage(1); // the last: the one before it shows
    ASSERT_EQ(window->QueryPages()->querySets.size(), 1);
    EXPECT_EQ(window->txtQuery->text(), QStringLiteral("two"));
    EXPECT_EQ(window->QueryPages()->currentPage, 0);

    // The only page: No keeps the window, Yes closes it.
    boxes.QueueAnswer(kNo);
    window->QueryPages()->DeleteQueryPage(0);
    EXPECT_TRUE(Last().startsWith(QStringLiteral("This is the last query page in the set")));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->QueryPages()->querySets.size(), 1);
    window->txtQuery->setModified(false);
    // Two answers are queued, so a second question on the way to closing would get Yes as well.
    boxes.QueueAnswer(kYes);
    boxes.QueueAnswer(kYes);
    window->QueryPages()->DeleteQueryPage(0);
    // The window may be hidden or already destroyed by the time this looks, and either counts as
    // closed. The null test must come first, because isVisible cannot be called on a window that
    // is gone.
    EXPECT_TRUE(WaitUntil([this] { return window.isNull() || !window->isVisible(); }, 5000));
}

TEST_F(QueryPagesTest, CyclingCaretAndNamedQuery)
{
    window->CycleQueryPage(true); // one page: nothing happens
    EXPECT_EQ(window->QueryPages()->currentPage, 0);
    ThreePages();
    window->CycleQueryPage(true); // from the last to the first
    EXPECT_EQ(window->QueryPages()->currentPage, 0);
    EXPECT_EQ(window->txtQuery->text(), QStringLiteral("one"));

    // The caret comes back only strictly inside the text.
    const struct { int stored; int expected; } carets[] = {{0, 0}, {2, 2}, {3, 0}};
    // The page holds "one", three characters long. Position 2 lies inside and is restored, while 3
    // is the end of the text and falls back to 0. Every round starts and ends on page 0.
    for (const auto &c : carets) {
        window->txtQuery->SendScintilla(QsciScintilla::SCI_GOTOPOS, c.stored);
        Show(1);
        // Moves the caret away on the other page, so that the position read after switching back
        // cannot simply be left over in the shared editor.
        window->txtQuery->SendScintilla(QsciScintilla::SCI_GOTOPOS, 0);
        Show(0);
        EXPECT_EQ(int(window->txtQuery->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS)), c.expected) << c.stored;
    }

    // A blank editor takes the named query in place; a filled one gets a new page.
    window->txtQuery->setText(QStringLiteral("  \r\n "));
    // Only the change in the number of pages matters. The first named query fills the blank editor
    // and leaves the count alone, and that filled editor then forces the second query onto a page
    // of its own.
    const qsizetype pages = window->QueryPages()->querySets.size();
    window->QueryPages()->ShowNamedQuery(QStringLiteral("select 7"));
    EXPECT_EQ(window->QueryPages()->querySets.size(), pages);
    window->QueryPages()->ShowNamedQuery(QStringLiteral("select 8"));
    EXPECT_EQ(window->QueryPages()->querySets.size(), pages + 1);
    EXPECT_EQ(window->txtQuery->text(), QStringLiteral("select 8"));
}

TEST_F(QueryPagesTest, APageKeepsItsSelectionAndScrollPosition)
{
    QStringList lines;
    for (int i = 1; i <= 400; ++i)
        lines << QStringLiteral("select %1 as line_%1").arg(i);
    window->txtQuery->setText(lines.join(QLatin1Char('\n')));
    window->AddQueryPage();
    window->txtQuery->setText(QStringLiteral("other page"));
    Show(0);
    // Line 300 selected from its start to column 6, scrolled to line 250.
    window->txtQuery->setSelection(299, 0, 299, 6);
    // The scroll position is set after the selection, because selecting text scrolls the caret
    // into view and would override it.
    window->txtQuery->SendScintilla(QsciScintilla::SCI_SETFIRSTVISIBLELINE, 250);
    Show(1);
    EXPECT_EQ(window->txtQuery->text(), QStringLiteral("other page"));
    Show(0);
    int fromLine = -1, fromIndex = -1, toLine = -1, toIndex = -1;
    window->txtQuery->getSelection(&fromLine, &fromIndex, &toLine, &toIndex);
    EXPECT_EQ(QList<int>({fromLine, fromIndex, toLine, toIndex}), QList<int>({299, 0, 299, 6}));
    EXPECT_EQ(window->txtQuery->selectedText(), QStringLiteral("select"));
    EXPECT_EQ(int(window->txtQuery->SendScintilla(QsciScintilla::SCI_GETFIRSTVISIBLELINE)), 250);
}

TEST_F(QueryPagesTest, NamedQueryDuringARunIsNotPlaced)
{
    // Counting through three million recursive rows keeps the run going long enough for the checks
    // below, which mean something only while IsRunning holds.
    window->txtQuery->setText(QStringLiteral(
        "with recursive c(x) as (select 1 union all select x + 1 from c where x < 3000000) select count(*) from c"));
    window->btnRunQuery->click();
    ASSERT_TRUE(window->IsRunning());
    window->QueryPages()->ShowNamedQuery(QStringLiteral("select 9"));
    EXPECT_EQ(window->QueryPages()->querySets.size(), 1);
    EXPECT_NE(window->txtQuery->text(), QStringLiteral("select 9"));
    EXPECT_TRUE(Last().startsWith(QStringLiteral("You cannot create another query page")));
    // The run has to end before the test does, so that the fixture is not taken down around a
    // working query.
    ASSERT_TRUE(WaitUntil([this] { return !window->IsRunning(); }));
}

TEST_F(QueryPagesTest, ModifiedPageElsewhereMakesCloseAsk)
{
    window->AddQueryPage();
    window->txtQuery->setText(QStringLiteral("unsaved"));
    ASSERT_TRUE(window->txtQuery->isModified());
    // The editor's flag now speaks for page 0, which is unmodified. Closing therefore has to look
    // at the stored flag of the other page to know that it must ask.
    Show(0);
    EXPECT_FALSE(window->txtQuery->isModified());
    const int before = boxes.Count();
    boxes.QueueAnswer(kNo);
    EXPECT_FALSE(window->close());
    EXPECT_EQ(boxes.Count(), before + 1);
    EXPECT_EQ(Last(), QStringLiteral("Are you sure you want to close this query window without saving?"));
    // Switching back shows the page still modified.
    Show(1);
    EXPECT_TRUE(window->txtQuery->isModified());
}

// The text of every script form survives a page switch, Upper Case and Save.
TEST_F(QueryPagesTest, EncodingsSurviveSwitchCaseAndSave)
{
    const QString dir = testenv::NewFolder(QStringLiteral("enc"));
    const QString text = QStringLiteral("select 'Grüße Ωμέγα 数据'");
    const QString path = dir + QStringLiteral("/s.sql");
    // FE FF is the byte order mark of big-endian UTF-16.
    QByteArray be("\xFE\xFF", 2);
    // The high byte goes first: Ω, U+03A9, becomes 03 A9. Each character of the text fits in one
    // 16-bit unit, so no surrogate pairs arise.
    for (QChar c : text) {
        be.append(char(c.unicode() >> 8));
        be.append(char(c.unicode() & 0xFF));
    }
    writeAll(path, be);
    ASSERT_TRUE(window->QueryPages()->OpenScriptFile(path));
    EXPECT_EQ(window->txtQuery->text(), text);
    // The label holds the first 20 characters and then dots: eight for "select '", five for the
    // first word, a space, five for the Greek word and another space.
    EXPECT_EQ(window->cmbQueries->itemText(0), QStringLiteral("#1 select 'Grüße Ωμέγα ..."));
    window->AddQueryPage();
    Show(0);
    EXPECT_EQ(window->txtQuery->text(), text);
    window->txtQuery->selectAll(true);
    window->UpperCaseSelection();
    // The expected text is computed, since upper case depends on the locale and can change the
    // length, as when ß becomes SS.
    const QString upper = QLocale::system().toUpper(text);
    EXPECT_EQ(window->txtQuery->text(), upper);
    ASSERT_TRUE(window->txtQuery->isModified());
    window->SaveActiveTab(QString());
    EXPECT_FALSE(window->txtQuery->isModified());
    EXPECT_EQ(readAll(path), TScriptFile::Encode(upper, TScriptEncoding::Utf16)); // little-endian with its mark
}

// Lines typed into an opened file end as the file's own lines do, across a
// page switch and the save; a new page ends them as the platform does.
TEST_F(QueryPagesTest, TypedLinesTakeTheLineEndOfTheOpenedFile)
{
    const QString dir = testenv::NewFolder(QStringLiteral("eol"));
    // Real key presses are needed here, because Return makes the editor insert its own line end,
    // whereas setText would bring the line ends along in the string.
    auto typeTwoLines = [this] {
        window->txtQuery->SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
        QTest::keyClicks(window->txtQuery, QStringLiteral("where a = 1"));
        QTest::keyClick(window->txtQuery, Qt::Key_Return);
        QTest::keyClicks(window->txtQuery, QStringLiteral("-- end"));
    };
    const struct {
        const char *name;
        QByteArray eol;
    } cases[] = {{"crlf", "\r\n"}, {"lf", "\n"}, {"cr", "\r"}};
    for (const auto &c : cases) {
        const QString path = dir + QLatin1Char('/') + QLatin1String(c.name) + QStringLiteral(".sql");
        // The text ends with a line end, so typing starts on an empty last line. For "lf" the
        // saved file must read "select a\nfrom t\nwhere a = 1\n-- end".
        const QByteArray original = "select a" + c.eol + "from t" + c.eol;
        writeAll(path, original);
        ASSERT_TRUE(window->QueryPages()->OpenScriptFile(path)) << c.name;
        typeTwoLines();
        // The index is read and not assumed, because every round adds a page.
        const int filePage = window->QueryPages()->currentPage;
        window->AddQueryPage(); // another page, then back to the file's
        Show(filePage);
        // Checked before saving, since the save writes to the file bound to the page on show.
        ASSERT_EQ(window->QueryPages()->scriptFileName, path);
        window->SaveActiveTab(QString());
        EXPECT_EQ(readAll(path), original + "where a = 1" + c.eol + "-- end") << c.name;
        EXPECT_FALSE(window->txtQuery->isModified()) << c.name;
    }

    // A new page: the platform's line end.
    window->AddQueryPage();
    QTest::keyClicks(window->txtQuery, QStringLiteral("select a"));
    // No Return comes before these lines, so "where" joins the first line and the file begins with
    // "select awhere a = 1".
    typeTwoLines();
    window->SetScriptFileName(dir + QStringLiteral("/new.sql"));
    window->SaveActiveTab(QString());
    const QByteArray platform = TScriptFile::PlatformLineEnd() == TLineEnd::CrLf ? "\r\n" : "\n";
    EXPECT_EQ(readAll(dir + QStringLiteral("/new.sql")), "select awhere a = 1" + platform + "-- end");
}

// The first line end decides, even when others follow: "a\r\nb\nc" is CrLf although a bare line
// feed comes later. A carriage return as the very last character counts as Cr, and text without
// any line end takes the platform's.
TEST(ScriptFile, LineEndIsTheFirstOne)
{
    const struct {
        const char *text;
        TLineEnd lineEnd;
    } cases[] = {
        {"a\r\nb\nc", TLineEnd::CrLf}, {"a\nb\r\n", TLineEnd::Lf}, {"a\rb\r\n", TLineEnd::Cr},
        {"a\r", TLineEnd::Cr},         {"\r\n", TLineEnd::CrLf},  {"", TScriptFile::PlatformLineEnd()},
        {"one line", TScriptFile::PlatformLineEnd()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TScriptFile::DetectLineEnd(QString::fromLatin1(c.text)), c.lineEnd) << c.text;
}

TEST_F(QueryPagesTest, Latin1PageAsksBeforeSavingAsUtf8)
{
    const QString dir = testenv::NewFolder(QStringLiteral("lat"));
    const QString path = dir + QStringLiteral("/l.sql");
    // E9 is é in Latin-1. Followed by a plain "t" it is not valid UTF-8, so these bytes cannot be
    // taken for a UTF-8 file.
    writeAll(path, QByteArray("select '\xE9t\xE9'"));
    ASSERT_TRUE(window->QueryPages()->OpenScriptFile(path));
    // Ω does not exist in Latin-1, so the page can no longer be written in the encoding it was
    // read in.
    window->txtQuery->append(QStringLiteral(" -- Ω"));
    boxes.QueueAnswer(kNo);
    window->SaveActiveTab(QString());
    EXPECT_TRUE(Last().contains(QStringLiteral("UTF-8"))) << Last().toStdString();
    EXPECT_EQ(readAll(path), QByteArray("select '\xE9t\xE9'")); // No saves nothing
    EXPECT_TRUE(window->txtQuery->isModified());
    boxes.QueueAnswer(kYes);
    window->SaveActiveTab(QString());
    EXPECT_EQ(readAll(path), QStringLiteral("select 'été' -- Ω").toUtf8());
    EXPECT_FALSE(window->txtQuery->isModified());
}

TEST_F(QueryPagesTest, SaveAsAddsSqlAndUnwritableFolderErrs)
{
    const QString dir = testenv::NewFolder(QStringLiteral("save"));
    window->txtQuery->setText(QStringLiteral("select 1"));
    window->SetScriptFileName(dir + QStringLiteral("/report.txt"));
    window->SaveActiveTab(QString());
    EXPECT_EQ(readAll(dir + QStringLiteral("/report.txt.sql")), QByteArray("select 1"));
    // The page keeps the name as given, without the added ending. The next save adds .sql again
    // and so reaches the same report.txt.sql.
    EXPECT_EQ(window->QueryPages()->scriptFileName, dir + QStringLiteral("/report.txt"));
    EXPECT_EQ(window->cmbQueries->itemData(0, Qt::ToolTipRole).toString(), dir + QStringLiteral("/report.txt"));
    const int before = boxes.Count();
    window->txtQuery->setText(QStringLiteral("select 2"));
    window->SaveActiveTab(QString()); // no dialog, no question
    EXPECT_EQ(boxes.Count(), before);
    EXPECT_EQ(readAll(dir + QStringLiteral("/report.txt.sql")), QByteArray("select 2"));

    // A folder below a plain file can never be created, whoever runs the test.
    const QString locked = testenv::NewFolder(QStringLiteral("locked")) + QStringLiteral("/file");
    writeAll(locked, "");
    window->SetScriptFileName(locked + QStringLiteral("/x.sql"));
    window->txtQuery->setText(QStringLiteral("select 3"));
    window->SaveActiveTab(QString());
    EXPECT_TRUE(Last().contains(locked + QStringLiteral("/x.sql"))) << Last().toStdString();
    // A failed save must leave the page marked as modified, or the text could be lost without a
    // question.
    EXPECT_TRUE(window->txtQuery->isModified());
}

TEST_F(QueryPagesTest, DroppedFiles)
{
    const QString dir = testenv::NewFolder(QStringLiteral("drop"));
    writeAll(dir + QStringLiteral("/a.sql"), "select 'a'");
    writeAll(dir + QStringLiteral("/b.txt"), "select 'b'");
    // A real drop of file URLs on the editor, as the desktop delivers it.
    auto drop = [this](const QStringList &files) {
        QList<QUrl> urls;
        for (const QString &f : files)
            urls << QUrl::fromLocalFile(f);
        QMimeData data;
        data.setUrls(urls);
        // The window system hands a drop to the innermost widget under the
        // cursor that accepts drops.
        QWidget *top = window->window();
        QWidget *view = window->txtQuery->viewport();
        // The search starts at the widget under the middle of the editor, in the coordinates of
        // the top window, and climbs to the first one that accepts drops. If that is not the
        // viewport, a user's drop would land elsewhere.
        QWidget *target = top->childAt(view->mapTo(top, view->rect().center()));
        while (target && !target->acceptDrops())
            target = target->parentWidget();
        ASSERT_EQ(target, view);
        const QPointF at = target->mapFrom(view, view->rect().center());
        // Qt delivers a drop only after the drag was accepted on entering, so the enter event goes
        // first and its acceptance is checked. Both events merely point to data, which lives until
        // the lambda returns.
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &dropped);
        EXPECT_TRUE(dropped.isAccepted());
    };
    int before = boxes.Count();
    // The missing file stands first in the list, which shows that skipping it goes on to the next
    // file and does not end the drop.
    drop({dir + QStringLiteral("/missing.sql"), dir + QStringLiteral("/a.sql")});
    EXPECT_EQ(boxes.Count(), before); // the missing file is skipped without a word
    EXPECT_EQ(window->txtQuery->text(), QStringLiteral("select 'a'"));

    boxes.QueueAnswer(kNo);
    drop({dir + QStringLiteral("/b.txt")});
    EXPECT_TRUE(Last().endsWith(QStringLiteral("is not a valid script file for Tabrix. Would you still like to open it?")));
    EXPECT_EQ(window->txtQuery->text(), QStringLiteral("select 'a'"));
    boxes.QueueAnswer(kYes);
    drop({dir + QStringLiteral("/b.txt")});
    EXPECT_EQ(window->txtQuery->text(), QStringLiteral("select 'b'"));

    // A modified page is asked about first; No keeps it.
    window->txtQuery->setText(QStringLiteral("typed"));
    before = boxes.Count();
    boxes.QueueAnswer(kNo);
    drop({dir + QStringLiteral("/a.sql")});
    EXPECT_EQ(boxes.Count(), before + 1);
    EXPECT_EQ(window->txtQuery->text(), QStringLiteral("typed"));
}

// A workbook of two pages written by the window and read back into it.
TEST_F(QueryPagesTest, WorkbookThroughTheWindow)
{
    const QString dir = testenv::NewFolder(QStringLiteral("wbw"));
    const QString bound = dir + QStringLiteral("/bound.sql");
    writeAll(bound, "select 2");
    window->txtQuery->setText(QStringLiteral("select 1"));
    window->AddQueryPage();
    ASSERT_TRUE(window->QueryPages()->OpenScriptFile(bound));
    window->QueryPages()->workbookFileName = dir + QStringLiteral("/two.qwb");
    ASSERT_TRUE(window->QueryPages()->SaveWorkbookFile());
    QByteArray golden = readAll(QStringLiteral(TABRIX_TEST_SOURCE_DIR "/tests/query/data/twopages.qwb"));
    // The expected workbook carries @DIR@ where the path of the bound file belongs, because the
    // folder is known only when the test runs. All other bytes must match exactly.
    EXPECT_EQ(readAll(window->QueryPages()->workbookFileName), golden.replace("@DIR@", dir.toUtf8()));
    EXPECT_FALSE(window->QueryPages()->AnyPageModified());

    // No start line: an error naming the file, the pages stay.
    writeAll(dir + QStringLiteral("/bad.qwb"), "select 1\r\n");
    EXPECT_FALSE(window->QueryPages()->OpenScriptFile(dir + QStringLiteral("/bad.qwb")));
    EXPECT_TRUE(Last().contains(dir + QStringLiteral("/bad.qwb")));
    EXPECT_EQ(window->QueryPages()->querySets.size(), 2);

    // Declining the bound files opens nothing.
    boxes.QueueAnswer(kNo);
    EXPECT_FALSE(window->QueryPages()->OpenScriptFile(dir + QStringLiteral("/two.qwb")));
    EXPECT_TRUE(Last().contains(bound));
    EXPECT_EQ(window->QueryPages()->querySets.size(), 2);

    boxes.QueueAnswer(kYes);
    ASSERT_TRUE(window->QueryPages()->OpenScriptFile(dir + QStringLiteral("/two.qwb")));
    // Two pages and not four: the workbook's pages take the place of those already open.
    ASSERT_EQ(window->QueryPages()->querySets.size(), 2);
    // The unbound page was saved as "select 1" and comes back with a line end added, while the
    // bound page below shows its file's text unchanged.
    EXPECT_EQ(window->txtQuery->text(), QStringLiteral("select 1\r\n"));
    EXPECT_EQ(window->cmbQueries->itemText(0), QStringLiteral("#1 select 1..."));
    EXPECT_EQ(window->cmbQueries->itemText(1), QStringLiteral("#2 select 2..."));
    // The bound page's entry shows its file as tooltip; the unbound one none.
    EXPECT_FALSE(window->cmbQueries->itemData(0, Qt::ToolTipRole).isValid());
    EXPECT_EQ(window->cmbQueries->itemData(1, Qt::ToolTipRole).toString(), bound);
    Show(1);
    EXPECT_EQ(window->txtQuery->text(), QStringLiteral("select 2"));
    EXPECT_EQ(window->QueryPages()->scriptFileName, bound);

    // A bound file in another folder is asked about before saving; No saves nothing.
    const QString other = testenv::NewFolder(QStringLiteral("elsewhere"));
    writeAll(other + QStringLiteral("/far.sql"), "far");
    // Opening a plain script binds the page on show, index 1, to the new file, so the workbook now
    // refers to a file outside its own folder.
    ASSERT_TRUE(window->QueryPages()->OpenScriptFile(other + QStringLiteral("/far.sql")));
    EXPECT_EQ(window->cmbQueries->itemData(1, Qt::ToolTipRole).toString(), other + QStringLiteral("/far.sql"));
    window->txtQuery->setText(QStringLiteral("changed"));
    boxes.QueueAnswer(kNo);
    EXPECT_FALSE(window->QueryPages()->SaveWorkbookFile());
    EXPECT_TRUE(Last().contains(other + QStringLiteral("/far.sql")));
    EXPECT_EQ(readAll(other + QStringLiteral("/far.sql")), QByteArray("far"));
}
