// The query editor's commands: comment blocks, undo and select all by tab,
// search again, the text output's find, the pop-up's states, rich copies.
#include "querywindow_support.h"

#include "app/ui/editorsettings.h"
#include "app/ui/frmfindrep.h"
#include "dbaccess/directdb.h"
#include "results/ui/resultdisplay.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>

using namespace querytest;

namespace {
class EditorCommandsTest : public QueryWindowTest
{
protected:
    // Sets the text and selects from (line, index) to (line, index); a
    // negative start line means the caret alone at the end position.
    void Select(const QString &text, int l1, int i1, int l2, int i2)
    {
        window->txtQuery->setText(text);
        if (l1 < 0)
            window->txtQuery->setCursorPosition(l2, i2);
        else
            window->txtQuery->setSelection(l1, i1, l2, i2);
    }
};
} // namespace

TEST_F(EditorCommandsTest, CommentAndUncommentBlocks)
{
    window->pgcMain->setCurrentWidget(window->tbQuery);
    struct Case {
        const char *name;
        QString text;
        int l1, i1, l2, i2;
        bool comment;
        QString expected;
    };
    const Case cases[] = {
        {"selection ending at a line start takes that line", "a\nb\nc", 0, 0, 1, 0, true, "-- a\n-- b\nc"},
        {"inside one line", "a\nbb\nc", 1, 0, 1, 1, true, "a\n-- bb\nc"},
        {"no selection: the caret's line", "a\nb\nc", -1, 0, 2, 1, true, "a\nb\n-- c"},
        {"twice gives two marks", "-- a", 0, 0, 0, 2, true, "-- -- a"},
        {"uncomment the three kinds", "-- a\n--b\n  -- c", 0, 0, 2, 3, false, "a\nb\n  -- c"},
        {"one uncomment of two marks", "-- -- a", -1, 0, 0, 0, false, "-- a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Select(c.text, c.l1, c.i1, c.l2, c.i2);
        if (c.comment)
            window->CommentSelectedLines();
        else
            window->UncommentSelectedLines();
        EXPECT_EQ(window->txtQuery->text(), c.expected);
        // One undo step restores the text.
        window->Undo();
        EXPECT_EQ(window->txtQuery->text(), c.text);
    }
    // Not on the Query tab: nothing happens.
    Select("a", 0, 0, 0, 1);
    window->pgcMain->setCurrentWidget(window->tbHistory);
    window->CommentSelectedLines();
    EXPECT_EQ(window->txtQuery->text(), QStringLiteral("a"));
}

// Undo and Select All act on what the tab shows.
TEST_F(EditorCommandsTest, UndoAndSelectAllByTab)
{
    GlobalResultDisplayMode = 1; // text results
    window->resultsInQueryTab = false;
    ASSERT_TRUE(Run(QStringLiteral("select 'Alpha' as x union all select 'beta' union all select 'ALPHA'")));
    window->pgcMain->setCurrentWidget(window->tbQuery);
    const int lastLine = window->txtQuery->lines() - 1;
    window->txtQuery->insertAt(QStringLiteral(" -- more"), lastLine, window->txtQuery->text(lastLine).size());
    ASSERT_TRUE(window->txtQuery->isUndoAvailable());
    window->pgcMain->setCurrentWidget(window->tbResult);
    window->Undo(); // the text output, not the editor
    EXPECT_TRUE(window->txtQuery->text().endsWith(QStringLiteral(" -- more")));
    window->SelectAllInActiveTab();
    EXPECT_EQ(window->activeTextResult->textCursor().selectedText().size(),
              window->activeTextResult->toPlainText().size());
    window->pgcMain->setCurrentWidget(window->tbQuery);
    window->Undo();
    EXPECT_FALSE(window->txtQuery->text().endsWith(QStringLiteral(" -- more")));
    window->SelectAllInActiveTab();
    EXPECT_EQ(window->txtQuery->selectedText(), window->txtQuery->text());

    // Find in the text output ignores letter case and goes on after the
    // current selection; the Query tab refuses it with its message.
    window->pgcMain->setCurrentWidget(window->tbResult);
    QTextCursor top = window->activeTextResult->textCursor();
    top.setPosition(0);
    window->activeTextResult->setTextCursor(top);
    ASSERT_TRUE(window->FindInTextOutput(QStringLiteral("alpha")));
    const int first = window->activeTextResult->textCursor().selectionStart();
    EXPECT_EQ(window->activeTextResult->textCursor().selectedText(), QStringLiteral("Alpha"));
    ASSERT_TRUE(window->FindInTextOutput(QStringLiteral("alpha")));
    EXPECT_GT(window->activeTextResult->textCursor().selectionStart(), first);
    EXPECT_EQ(window->activeTextResult->textCursor().selectedText(), QStringLiteral("ALPHA"));
    EXPECT_FALSE(window->FindInTextOutput(QStringLiteral("alpha")));
    window->pgcMain->setCurrentWidget(window->tbQuery);
    const int before = boxes.Count();
    EXPECT_FALSE(window->FindInTextOutput(QStringLiteral("alpha")));
    ASSERT_EQ(boxes.Count(), before + 1);
    EXPECT_TRUE(boxes.Requests().last().text.startsWith(QStringLiteral("Program should never come here.")));
}

// Search Again past the last match asks; No leaves the caret, Yes wraps.
TEST_F(EditorCommandsTest, SearchAgainWrapsAfterAsking)
{
    window->pgcMain->setCurrentWidget(window->tbQuery);
    window->txtQuery->setText(QStringLiteral("select x from t\nselect y"));
    window->FindInActiveTab(false);
    ASSERT_TRUE(frmFindRep);
    frmFindRep->hide();
    frmFindRep->cmbFind->setCurrentText(QStringLiteral("select"));
    frmFindRep->rdbForward->setChecked(true);
    window->txtQuery->setCursorPosition(0, 1);
    window->FindInActiveTab(true);
    int line = -1, index = -1;
    window->txtQuery->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 1);
    const int asked = boxes.Count();
    boxes.QueueAnswer(1); // No
    window->FindInActiveTab(true);
    ASSERT_EQ(boxes.Count(), asked + 1);
    EXPECT_EQ(boxes.Requests().last().text,
              QStringLiteral("No more occurrences of 'select' were found. Would you like to search the entire "
                             "document again?"));
    window->txtQuery->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 1);
    boxes.QueueAnswer(0); // Yes: from the start
    window->FindInActiveTab(true);
    window->txtQuery->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(window->txtQuery->selectedText(), QStringLiteral("select"));
}

// The pop-up's entries as it opens, and a Rich Text copy with three forms.
TEST_F(EditorCommandsTest, PopupStatesAndRichCopies)
{
    window->txtQuery->setText(QStringLiteral("select 'a' from t -- note"));
    window->QueryPages()->ppmQueryPopup();
    EXPECT_FALSE(window->QueryPages()->Cut1->isEnabled());
    EXPECT_FALSE(window->QueryPages()->Copy1->isEnabled());
    EXPECT_FALSE(window->QueryPages()->ShowHistory1->isVisible());
    EXPECT_TRUE(window->QueryPages()->ShowTableTip1->isEnabled());
    EXPECT_TRUE(window->QueryPages()->pmCommit->isEnabled() == !window->GetConnection()->options.autoCommit);
    EXPECT_FALSE(window->QueryPages()->Explain1->isEnabled()); // no plug-in with an explain query
    EXPECT_TRUE(window->QueryPages()->GenerateInsertScripts1->isEnabled());
    EXPECT_TRUE(window->QueryPages()->PublishToHTML1->isEnabled());
    EXPECT_TRUE(window->QueryPages()->ppmQuery->actions().contains(window->QueryPages()->ppmFormatSQL));

    window->txtQuery->selectAll(true);
    window->QueryPages()->ppmQueryPopup();
    EXPECT_TRUE(window->QueryPages()->Cut1->isEnabled());
    EXPECT_TRUE(window->QueryPages()->Copy1->isEnabled());

    window->QueryPages()->RichText1->trigger();
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime);
    EXPECT_TRUE(mime->hasHtml());
    EXPECT_TRUE(mime->hasFormat(QStringLiteral("text/rtf")));
    EXPECT_EQ(mime->text(), QStringLiteral("select 'a' from t -- note"));
    const QByteArray rtf = mime->data(QStringLiteral("text/rtf"));
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    EXPECT_TRUE(rtf.contains("\\colortbl"));
    EXPECT_TRUE(rtf.contains("-- note"));
    EXPECT_TRUE(mime->html().contains(QStringLiteral("&#x27;a&#x27;")) || mime->html().contains(QStringLiteral("'a'")));
    EXPECT_GE(mime->html().count(QStringLiteral("<span")), 3); // keyword, text, comment styles

    window->QueryPages()->HTML1->trigger();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("<pre")));

    // Without a selection the copies leave the clipboard alone.
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    window->txtQuery->setCursorPosition(0, 0);
    window->QueryPages()->RichText1Click();
    window->QueryPages()->HTML1Click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));
}

// The line-number margin is as wide as the file's last line number, and
// follows the text as lines come and go.
TEST_F(EditorCommandsTest, LineNumberMarginFitsTheLastLineNumber)
{
    TEditorSettings *settings = TEditorSettings::Instance();
    const bool wasVisible = settings->lineNumbersVisible;
    settings->lineNumbersVisible = true;
    settings->Apply();
    QsciScintilla *editor = window->txtQuery;
    auto textWidth = [&](const char *s) {
        return int(editor->SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH, QsciScintillaBase::STYLE_LINENUMBER, s));
    };
    const int fiveDigits = editor->marginWidth(0);
    EXPECT_GE(fiveDigits, textWidth("99999"));

    QString text;
    text.reserve(290169 * 2);
    for (int i = 1; i < 290169; ++i)
        text += QStringLiteral("x\n");
    text += QStringLiteral("x");
    editor->setText(text);
    ASSERT_EQ(editor->lines(), 290169);
    EXPECT_GE(editor->marginWidth(0), textWidth("290169"));

    // Lines removed: the margin narrows again.
    editor->setText(QStringLiteral("select 1\nfrom t"));
    EXPECT_EQ(editor->marginWidth(0), fiveDigits);
    // Typed lines widen it once the number needs another digit.
    editor->setText(text.left(2 * 99998));
    EXPECT_EQ(editor->lines(), 99999);
    editor->append(QStringLiteral("\ny"));
    EXPECT_EQ(editor->lines(), 100000);
    EXPECT_GE(editor->marginWidth(0), textWidth("100000"));

    editor->setText(QStringLiteral("select 1"));
    settings->lineNumbersVisible = wasVisible;
    settings->Apply();
    EXPECT_EQ(editor->marginWidth(0), wasVisible ? fiveDigits : 0);
}
