// The query pages' files: scripts and workbooks opened, dropped and saved,
// their encodings and the editor's line ends.
#include "query/ui/querypages.h"

#include "app/debuglog.h"
#include "app/msgbox.h"
#include "query/workbook.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QToolButton>
#include <QUrl>

#include <Qsci/qsciscintilla.h>

// ---- opening files ---------------------------------------------------------------------------

QString TQueryPages::RunFileDialog(QFileDialog *dialog)
{
    // An accepted dialog that holds no selection counts as cancelled too, so callers need to test
    // only for an empty name.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return QString();
    return dialog->selectedFiles().first();
}

void TQueryPages::OpenScriptDialog()
{
    const QString name = RunFileDialog(dlgOpenFile);
    if (!name.isEmpty())
        OpenScriptFile(name);
}

// Loads a script into the shown page, or passes a ".qwb" file on to OpenWorkbook. A No to the
// discard question or a failed read returns false before the editor's text, the file name or the
// encoding is touched.
bool TQueryPages::OpenScriptFile(const QString &fileName)
{
    if (fileName.toLower().endsWith(QLatin1String(".qwb"))) {
        const bool opened = OpenWorkbook(fileName);
        btnSave->setEnabled(false);
        if (opened)
            FileOpened(fileName);
        return opened;
    }
    if (currentPage < 0 || currentPage >= querySets.size())
        CreateQueryPage(QString());
    if (!ConfirmDiscardPages({currentPage}))
        return false;
    // The file is read into locals first, so the page changes only once the whole read has
    // succeeded.
    QString text;
    TScriptEncoding encoding = TScriptEncoding::Utf8;
    QString error;
    if (!TScriptFile::Read(fileName, &text, &encoding, &error)) {
        ShowError(error);
        return false;
    }
    txtQuery->setText(text);
    // The editor's mode is set from the text itself: when Lf is detected the mode becomes EolUnix,
    // and Enter then adds "\n" even on Windows.
    UseLineEnd(TScriptFile::DetectLineEnd(text));
    // setText counts as an edit, so the flag is cleared after it; otherwise a freshly opened file
    // would be asked about as unsaved.
    txtQuery->setModified(false);
    // For the shown page, SaveScript and SaveWorkbookFile read these two members and not the
    // page's TQuerySet, so they must change together with the text.
    scriptFileName = fileName;
    scriptEncoding = encoding;
    querySets.at(currentPage)->SetFileName(fileName);
    m_host->UpdateCaption();
    cmbQueries->setItemText(currentPage, PageCaption(querySets.at(currentPage)->pageNumber, text));
    ShowPageFileHint(currentPage, fileName);
    cmbQueries->setCurrentIndex(currentPage);
    btnSave->setEnabled(false);
    FileOpened(fileName);
    return true;
}

void TQueryPages::FileOpened(const QString &fileName)
{
    // Keys typed next go into the text, from its start.
    txtQuery->setCursorPosition(0, 0);
    txtQuery->setFocus(Qt::OtherFocusReason);
    m_host->FileOpenedOrSaved(fileName);
}

// Replaces all pages by those of a workbook. The order matters: first the questions about unsaved
// pages, then the load into a local list, and only then are the old pages deleted. A No or a
// failed load therefore keeps the open pages.
bool TQueryPages::OpenWorkbook(const QString &fileName)
{
    QList<int> all;
    for (int i = 0; i < querySets.size(); ++i)
        all << i;
    if (!ConfirmDiscardPages(all))
        return false;
    QList<TWorkbookPage> pages;
    QString error;
    int skipped = 0;
    auto confirm = [](const QStringList &bound) {
        return AskYesNo(QStringLiteral("This workbook reads its query pages from these files:\n\n")
                        + bound.join(QLatin1Char('\n')) + QStringLiteral("\n\nDo you want to open them?"));
    };
    const bool loaded = TWorkbook::Load(fileName, confirm, &pages, &error, &skipped);
    // Runs before the result is tested, so skipped entries are logged for a failed load as well.
    for (int i = 0; i < skipped; ++i)
        DebugLog(QStringLiteral("Workbook file seems to be in an incorrect format"));
    // A load can fail without an error text; it then ends here with no message.
    if (!loaded) {
        if (!error.isEmpty())
            ShowError(error);
        return false;
    }
    workbookFileName = fileName;
    // No questions this time, since ConfirmDiscardPages has already asked about every page above.
    ClearQueryPages(false);
    for (const TWorkbookPage &page : pages) {
        TQuerySet *set = CreateQueryPage(page.fileName);
        // Splitting at "\n" alone loses nothing: "a\r\nb" is kept as "a\r" and "b", and the join
        // with "\n" in SaveWorkbookFile gives "a\r\nb" again.
        set->scriptLines = page.script.split(QLatin1Char('\n'));
        // A page without a file has no file encoding to keep, so it starts as UTF-8.
        set->encoding = page.fileName.isEmpty() ? TScriptEncoding::Utf8 : page.encoding;
        set->lineEnd = TScriptFile::DetectLineEnd(page.script);
        set->modified = false;
    }
    // Relies on querySets holding just the pages created above, in the order of the loaded list,
    // so that one index fits both.
    for (int i = 0; i < querySets.size(); ++i)
        cmbQueries->setItemText(i, PageCaption(querySets.at(i)->pageNumber, pages.at(i).script));
    cmbQueries->setCurrentIndex(0);
    // So far the scripts sit only in the page objects; this brings the first one into the editor.
    RestoreQueryPage(0);
    currentPage = 0;
    return true;
}

void TQueryPages::OpenDroppedScripts(const QList<QUrl> &urls)
{
    for (const QUrl &url : urls) {
        // Web links, and below them paths that do not exist, are passed over without a message.
        if (!url.isLocalFile())
            continue;
        const QString name = url.toLocalFile();
        const QFileInfo info(name);
        if (!info.exists())
            continue;
        // The lower-case copy serves the extension test only: "REPORT.SQL" opens without a
        // question, and under its own spelling.
        const QString lower = name.toLower();
        if (lower.endsWith(QLatin1String(".qwb")) || lower.endsWith(QLatin1String(".sql"))) {
            OpenScriptFile(name);
        } else if (AskYesNo(QStringLiteral("File ") + name
                            + QStringLiteral(" is not a valid script file for Tabrix. Would you still like to open it?"))) {
            OpenScriptFile(name);
        }
    }
}

// Settles the file name, then the encoding, and writes last. Cancelling the dialog, answering No
// or a failed write returns false, with the modified flag and the Save button left as they were.
bool TQueryPages::SaveScript()
{
    if (scriptFileName.isEmpty()) {
        const QString chosen = RunFileDialog(dlgSaveFile);
        if (chosen.isEmpty())
            return false;
        scriptFileName = chosen;
    }
    const QString target = TScriptFile::WithSqlExtension(scriptFileName);
    const QString text = txtQuery->text();
    // Tested before the write, so a No leaves the file on disk as it is.
    if (!TScriptFile::CanEncode(text, scriptEncoding)) {
        if (!AskYesNo(QStringLiteral("The script holds characters that cannot be saved as ")
                      + TScriptFile::EncodingName(scriptEncoding)
                      + QStringLiteral(". Do you want to save it as UTF-8?")))
            return false;
        // The change stays with the page: its later saves use UTF-8 without asking again.
        scriptEncoding = TScriptEncoding::Utf8;
    }
    QString error;
    if (!TScriptFile::Write(target, text, scriptEncoding, &error)) {
        ShowError(error);
        return false;
    }
    txtQuery->setModified(false);
    btnSave->setEnabled(false);
    ShowPageFileHint(currentPage, scriptFileName);
    m_host->FileOpenedOrSaved(target);
    return true;
}

bool TQueryPages::SaveWorkbookFileAs()
{
    const QString chosen = RunFileDialog(dlgSaveWorkbook);
    if (chosen.isEmpty())
        return false;
    // Must be set before the call: with an empty name SaveWorkbookFile would come straight back
    // here and ask again.
    workbookFileName = chosen;
    return SaveWorkbookFile();
}

// Collects every page, asks its questions, writes, and then updates the pages. The collected list
// follows the order of querySets, so an index means the same page in both. Nothing is written
// until both questions are settled.
bool TQueryPages::SaveWorkbookFile()
{
    if (workbookFileName.isEmpty())
        return SaveWorkbookFileAs();
    QList<TWorkbookPage> pages;
    for (int i = 0; i < querySets.size(); ++i) {
        const TQuerySet *set = querySets.at(i);
        TWorkbookPage page;
        // The shown page's current text is in the editor, and its file and encoding are in this
        // object's members; the TQuerySet copy may be out of date. The other pages have only their
        // stored copy.
        if (i == currentPage) {
            page.fileName = scriptFileName;
            page.script = txtQuery->text();
            page.encoding = scriptEncoding;
        } else {
            page.fileName = set->fileName;
            page.script = set->scriptLines.join(QLatin1Char('\n'));
            page.encoding = set->encoding;
        }
        pages << page;
    }
    QStringList unencodable;
    for (const TWorkbookPage &page : pages) {
        // Pages without a file are left out of this check, since there is no script file whose
        // encoding could fail.
        if (!page.fileName.isEmpty() && !TScriptFile::CanEncode(page.script, page.encoding))
            unencodable << page.fileName;
    }
    if (!unencodable.isEmpty()
        && !AskYesNo(QStringLiteral("These script files hold characters that their encoding cannot hold:\n\n")
                     + unencodable.join(QLatin1Char('\n')) + QStringLiteral("\n\nDo you want to save them as UTF-8?")))
        return false;
    for (TWorkbookPage &page : pages) {
        // Matched by file name, so pages bound to the same file all change to UTF-8 together.
        // Pages without a file never match, because the list holds no empty names.
        if (unencodable.contains(page.fileName))
            page.encoding = TScriptEncoding::Utf8;
    }
    // Bound script files are written along with the workbook, so those elsewhere on the disk are
    // named before they are overwritten.
    const QStringList outside = TWorkbook::BoundFilesOutside(pages, workbookFileName);
    if (!outside.isEmpty()
        && !AskYesNo(QStringLiteral("Saving the workbook overwrites these script files outside its folder:\n\n")
                     + outside.join(QLatin1Char('\n')) + QStringLiteral("\n\nDo you want to continue?")))
        return false;
    QString error;
    if (!TWorkbook::Save(workbookFileName, pages, &error)) {
        ShowError(error);
        return false;
    }
    // Takes over the encodings really used, including any changed to UTF-8 above.
    for (int i = 0; i < querySets.size(); ++i) {
        TQuerySet *set = querySets.at(i);
        set->encoding = pages.at(i).encoding;
        set->modified = false;
    }
    // The shown page's encoding is also held here. Without this copy the next SaveScript would
    // still use the encoding from before the change to UTF-8.
    if (currentPage >= 0 && currentPage < pages.size())
        scriptEncoding = pages.at(currentPage).encoding;
    txtQuery->setModified(false);
    btnSave->setEnabled(false);
    m_host->FileOpenedOrSaved(workbookFileName);
    return true;
}

// Sets only what new lines get; line ends already in the text are not converted.
void TQueryPages::UseLineEnd(TLineEnd lineEnd)
{
    switch (lineEnd) {
    case TLineEnd::CrLf:
        txtQuery->setEolMode(QsciScintilla::EolWindows);
        break;
    case TLineEnd::Cr:
        txtQuery->setEolMode(QsciScintilla::EolMac);
        break;
    case TLineEnd::Lf:
        txtQuery->setEolMode(QsciScintilla::EolUnix);
        break;
    }
}

// The reverse of UseLineEnd, with EolUnix covered by the default case.
TLineEnd TQueryPages::UsedLineEnd() const
{
    switch (txtQuery->eolMode()) {
    case QsciScintilla::EolWindows:
        return TLineEnd::CrLf;
    case QsciScintilla::EolMac:
        return TLineEnd::Cr;
    default:
        return TLineEnd::Lf;
    }
}

QString TQueryPages::EditorLineEnd() const
{
    switch (txtQuery->eolMode()) {
    case QsciScintilla::EolWindows:
        return QStringLiteral("\r\n");
    case QsciScintilla::EolMac:
        return QStringLiteral("\r");
    default:
        return QStringLiteral("\n");
    }
}


// ---- drops on the editor -------------------------------------------------------------------------

bool TQueryPages::EditorDropEvent(QEvent *e)
{
    // Qt delivers a drop only where the drag was accepted before, so enter and move are both
    // taken. One cast serves both, as QDragEnterEvent derives from QDragMoveEvent.
    if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
        auto *d = static_cast<QDragMoveEvent *>(e);
        // A drag without URLs, such as selected text, is not taken and reaches the final false,
        // which leaves it to the editor.
        if (d->mimeData()->hasUrls()) {
            d->acceptProposedAction();
            return true;
        }
    } else if (e->type() == QEvent::Drop) {
        auto *d = static_cast<QDropEvent *>(e);
        if (d->mimeData()->hasUrls()) {
            d->acceptProposedAction();
            // Holds back repainting while several files may replace the text one after another;
            // turning updates on again repaints the editor once.
            txtQuery->setUpdatesEnabled(false);
            OpenDroppedScripts(d->mimeData()->urls());
            txtQuery->setUpdatesEnabled(true);
            return true;
        }
    }
    return false;
}
