// The export template editor and the template contents window on real
// template files, and how the program reaches the export windows: the
// query tools, the main menu's editor entry and the debug double click.
#include "transfer/ui/frmqeteditor.h"
#include "transfer/ui/exportwindows.h"

#include "app/debuglog.h"
#include "app/ui/mainmenu.h"
#include "boxes.h"
#include "query/querytools.h"
#include "query/ui/querywindowfactory.h"
#include "snapshot.h"
#include "testenv.h"
#include "transfer/expfmt.h"
#include "transfer/qetbinary.h"
#include "uiwait.h"
#include "userkeys.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

namespace {

// Gives an empty string when no box was recorded, so an expectation on it fails with a readable
// mismatch instead of calling last() on an empty list.
QString LastBox(const BoxRecorder &boxes)
{
    return boxes.Requests().isEmpty() ? QString() : boxes.Requests().last().text;
}

// Writes a template of kind '0' and returns its path. The connection values all differ from one
// another, so a field that lands in the wrong place shows up in a comparison.
QString DatabaseTemplate(const QString &folder, const QString &name)
{
    const QString file = folder + QLatin1Char('/') + name;
    TExpFmt fmt(file, '0');
    fmt.SetOdbcExport("su", "spw", "sdsn", "tu", "tpw", "tdsn", "tab", "own", "select a, b from s",
                      "insert into tab (a) values(?)");
    // The second entry has no name and a transfer of 0. The first test reads it back after a save
    // to see that such an entry stays in the list at its position.
    fmt.SetTargetFields({{QStringLiteral("a"), 1}, {QString(), 0}});
    // EXPECT and not ASSERT: the fatal gtest macros return without a value, which does not compile
    // in a function returning a QString.
    EXPECT_TRUE(fmt.Save());
    return file;
}

// The counterpart of DatabaseTemplate for kind '1'. One flag is false among the set ones, so the
// editor test can tell the unticked title box from the ticked boxes.
QString TextTemplate(const QString &folder, const QString &name)
{
    const QString file = folder + QLatin1Char('/') + name;
    TExpFmt fmt(file, '1');
    fmt.SetTextExport("fu", "fpw", "fdsn", "/out/%d.txt", "{TAB}", "'", true, false, "select 1", 1);
    EXPECT_TRUE(fmt.Save());
    return file;
}

} // namespace

// One editor loads four files in turn: text, database, garbage and cut XML. Reusing it also checks
// that a later load replaces the page and the button state an earlier one left behind.
TEST(QetEditor, EachKindOpensItsPageAndSavesWhatItDoesNotShowUnchanged)
{
    BoxRecorder boxes;
    const QString folder = testenv::NewFolder(QStringLiteral("qet"));
    const QString db = DatabaseTemplate(folder, QStringLiteral("db.qet"));
    const QString text = TextTemplate(folder, QStringLiteral("text.qet"));
    TfrmQetEditor editor;
    // The save button follows the last load: off before the first file, on after a good one, and
    // off again after garbage.
    EXPECT_FALSE(editor.btnSaveFile->isEnabled());

    ASSERT_TRUE(editor.LoadFile(text));
    EXPECT_EQ(editor.pgcMain->currentWidget(), editor.tbText);
    EXPECT_EQ(editor.txtFDSN->text(), QStringLiteral("fdsn"));
    EXPECT_EQ(editor.txtFPWD->text(), QStringLiteral("fpw"));
    // The box holds the real password, as text() above shows; just its display is masked. A save
    // can therefore write the password back.
    EXPECT_EQ(editor.txtFPWD->echoMode(), QLineEdit::Password);
    EXPECT_EQ(editor.txtFOutputFileName->text(), QStringLiteral("/out/%d.txt"));
    EXPECT_EQ(editor.txtFFieldSeperator->text(), QStringLiteral("{TAB}"));
    EXPECT_EQ(editor.txtEnclosure->text(), QStringLiteral("'"));
    EXPECT_TRUE(editor.chkFixedLength->isChecked());
    EXPECT_FALSE(editor.chkIncTitle->isChecked());
    EXPECT_TRUE(editor.chkWriteNulls->isChecked());

    ASSERT_TRUE(editor.LoadFile(db));
    EXPECT_EQ(editor.pgcMain->currentWidget(), editor.tbDB);
    EXPECT_EQ(editor.txtSSQL->text(), QStringLiteral("select a, b from s"));
    EXPECT_EQ(editor.txtTDSN->text(), QStringLiteral("tdsn"));
    EXPECT_TRUE(editor.btnSaveFile->isEnabled());
    SaveWidgetPng(&editor, testenv::TempRoot() + QStringLiteral("/qeteditor.png"));
    // Only the target query changes.
    editor.txtTSQL->setText(QStringLiteral("insert into tab (a) values(? )"));
    // The editor saves to the path it loaded, which is why db is opened again below.
    editor.btnSaveFileClick();
    EXPECT_EQ(LastBox(boxes), QStringLiteral("File successfully saved"));
    // A fresh object reads the file, so the values compared come from disk and not from the
    // editor's memory.
    TExpFmt again(db, '0');
    ASSERT_TRUE(again.ReadFromFile());
    const TExpConnectionInfo info = again.GetConnectionInfo();
    EXPECT_EQ(info.targetSQL, QStringLiteral("insert into tab (a) values(? )"));
    EXPECT_EQ(info.outputTable, QStringLiteral("tab"));
    EXPECT_EQ(info.outputOwner, QStringLiteral("own"));
    EXPECT_EQ(info.sourcePassword, QStringLiteral("spw"));
    // The list is optional, so its presence and size are asserted before it is dereferenced and
    // indexed; a plain EXPECT would go on into the missing elements.
    ASSERT_TRUE(again.targetFields.has_value());
    ASSERT_EQ(again.targetFields->size(), 2);
    EXPECT_EQ(again.targetFields->at(0).fieldName, QStringLiteral("a"));
    EXPECT_EQ(again.targetFields->at(1).transfer, 0);

    // Garbage: the box, and nothing may be saved.
    const QString garbage = folder + QStringLiteral("/garbage.qet");
    QFile f(garbage);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\x01\x02 not a template");
    f.close();
    // A good template was loaded just before. The failed load has to take the save button away, or
    // the values of the earlier template could still be saved from this window.
    EXPECT_FALSE(editor.LoadFile(garbage));
    EXPECT_EQ(LastBox(boxes), QStringLiteral("Unable to read template file: the file ends before the template does "
                                             "(it is cut short or no template)"));
    EXPECT_FALSE(editor.btnSaveFile->isEnabled());

    // An XML template cut in half says where its XML ends.
    const QString whole = folder + QStringLiteral("/whole.qet");
    QFile::copy(db, whole);
    QFile cut(whole);
    // ReadWrite keeps the content when opening. WriteOnly would truncate the file first, so size()
    // / 2 would be 0 and the test would load an empty file instead of half a template.
    ASSERT_TRUE(cut.open(QIODevice::ReadWrite));
    ASSERT_TRUE(cut.resize(cut.size() / 2));
    cut.close();
    EXPECT_FALSE(editor.LoadFile(whole));
    EXPECT_TRUE(LastBox(boxes).startsWith(QStringLiteral("Unable to read template file: it is not complete, "
                                                         "well-formed XML (")))
        << LastBox(boxes).toStdString();
}

// Both rounds write the same bytes and differ just in the check box, which must be set before
// LoadFile because the rewriting happens during the load. No save is called here.
TEST(QetEditor, OlderBinaryTemplatesLoadAndAreRewrittenOnlyWithoutTheOldFormBox)
{
    BoxRecorder boxes;
    const QString folder = testenv::NewFolder(QStringLiteral("qet"));
    const QByteArray binary = odbcBinary(OdbcFixture{});
    for (bool oldForm : {true, false}) {
        SCOPED_TRACE(oldForm ? "Load version 3.x compatible file" : "plain load");
        const QString file = folder + (oldForm ? QStringLiteral("/old.qet") : QStringLiteral("/new.qet"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(binary);
        f.close();
        TfrmQetEditor editor;
        editor.chkVersion39->setChecked(oldForm);
        ASSERT_TRUE(editor.LoadFile(file));
        EXPECT_EQ(editor.pgcMain->currentWidget(), editor.tbDB);
        EXPECT_EQ(editor.txtSSQL->text(), QStringLiteral("select a, b from s"));
        EXPECT_EQ(editor.txtTDSN->text(), QStringLiteral("Target"));
        // The same QFile object, closed after writing, is opened again to see what the load left
        // on disk.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray now = f.readAll();
        f.close();
        if (oldForm)
            EXPECT_EQ(now, binary);
        else
            EXPECT_TRUE(now.startsWith("<?xml")) << now.left(40).toStdString();
    }
    // Neither the load that keeps the file nor the one that converts it to XML tells the user with
    // a box.
    EXPECT_EQ(boxes.Count(), 0);
}

TEST(QetEditor, ContentsWindowListsTheTemplateWithPasswordsMasked)
{
    BoxRecorder boxes;
    const QString folder = testenv::NewFolder(QStringLiteral("qet"));
    TfrmDebug w;
    // A non-empty box text means that the case expects this message; an empty one means that no
    // box may appear and the listing must begin with firstLines. The text template has no target
    // password, and its line stays blank instead of showing the mask.
    const struct {
        const char *what;
        QString file;
        const char *box;
        const char *firstLines;
    } cases[] = {
        {"missing", folder + QStringLiteral("/none.qet"), "File does not exist", ""},
        {"database", DatabaseTemplate(folder, QStringLiteral("d.qet")), "",
         "Source UID: su\nSource PWD: ***\nSource DSN: sdsn\nTarget UID: tu\nTarget PWD: ***\nTarget DSN: tdsn\n"
         "Output Table: tab\nOutput Owner: own\n \nSource SQL: \nselect a, b from s\n \nTarget SQL: \n"
         "insert into tab (a) values(?)"},
        {"text", TextTemplate(folder, QStringLiteral("t.qet")), "",
         "Source UID: fu\nSource PWD: ***\nSource DSN: fdsn\nTarget UID: \nTarget PWD: \nTarget DSN: \n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const int before = boxes.Count();
        // The window is shared by all cases, so an answer left from the case before must not
        // satisfy the next comparison.
        w.txtAnswer->clear();
        w.txtQetFile->setText(c.file);
        w.Button3Click();
        if (*c.box) {
            EXPECT_EQ(LastBox(boxes), QString::fromUtf8(c.box));
        } else {
            EXPECT_EQ(boxes.Count(), before);
            EXPECT_TRUE(w.txtAnswer->toPlainText().startsWith(QString::fromUtf8(c.firstLines)))
                << w.txtAnswer->toPlainText().toStdString();
        }
    }
    const QString garbage = folder + QStringLiteral("/g.qet");
    QFile f(garbage);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("garbage");
    f.close();
    w.txtQetFile->setText(garbage);
    w.Button3Click();
    EXPECT_EQ(LastBox(boxes), QStringLiteral("Error reading the QET file"));
}

TEST(ExportWindowsWiring, InstalledEntriesReachTheWindows)
{
    BoxRecorder boxes;
    // The services are state shared by the whole program. Clearing them makes the "not installed"
    // check independent of tests that ran earlier, and the reset at the end leaves nothing behind
    // for later ones.
    QueryToolServices() = TQueryToolServices();
    EXPECT_FALSE(ToolEntryInstalled(QStringLiteral("Exporttodatabase1")));
    InstallExportWindows();
    EXPECT_TRUE(bool(QueryToolServices().exportWizard));
    EXPECT_TRUE(bool(QueryToolServices().tableExport));
    EXPECT_TRUE(ToolEntryInstalled(QStringLiteral("Exporttodatabase1")));
    EXPECT_FALSE(UnavailableMenuEntries().contains(QStringLiteral("ModifyExportTemplateFile1")));

    // The debug double click opens the contents window only in debug mode.
    GlobalDebugMode = false;
    QWidget main;
    EXPECT_FALSE(RunTemplateContentsWindow(&main));
    GlobalDebugMode = true;
    bool shown = false;
    // Registered before the window is opened, because this callback is what closes it again. The
    // shown flag proves that the window really appeared, which the return value alone would not.
    uitest::WhenVisible(QStringLiteral("frmDebug"), [&shown](QWidget *w) {
        shown = true;
        static_cast<QDialog *>(w)->reject();
    });
    EXPECT_TRUE(RunTemplateContentsWindow(&main));
    // The flag is global and would otherwise stay on for the tests that follow.
    GlobalDebugMode = false;
    EXPECT_TRUE(shown);
    QueryToolServices() = TQueryToolServices();
}

// A template being written is kept from a stray Esc or close button: driven
// with keys and clicks where the focus is.
TEST(QetEditorKeys, EscAndTheCloseButtonAskOnceSomethingWasEntered)
{
    BoxRecorder boxes;
    // The helper takes a factory instead of a finished window, so it creates the editor itself;
    // typing into the first text box counts as having entered something.
    uitest::ExpectAsksBeforeDiscarding([] { return new TfrmQetEditor; }, uitest::TypeIntoFirstTextBox, boxes);
}
