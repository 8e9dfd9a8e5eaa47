// The query window's pages beyond creating and switching them, and its
// script and workbook files.
#include "query/ui/frmwork.h"
#include "results/ui/gridcellpainter.h"

#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/sqltext.h"
#include "query/outcometext.h"
#include "query/scriptfile.h"
#include "query/workbook.h"
#include "results/ui/resultdisplay.h"
#include "results/ui/virtualstringgrid.h"
#include "browser/ui/catalogtab.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>

#include <Qsci/qsciscintilla.h>

namespace {
const QString kLastPageQuestion = QStringLiteral(
    "This is the last query page in the set and if you try to delete this, it will close the window as well the "
    "database connection. Do you wish to continue?");
const QString kDeleteQuestion = QStringLiteral(
    "This will delete the current query set and will clear all the scripts. Do you wish to continue?");
} // namespace

// ---- pages ----------------------------------------------------------------------------------

QString TfrmWork::PageCaption(int pageNumber, const QString &script)
{
    // Only the start matters: a long script's comments are blanked in a
    // prefix, and in the whole text only when the prefix gives nothing.
    QString head = StripSqlComments(script.left(65536)).trimmed();
    if (head.isEmpty() && script.size() > 65536)
        head = StripSqlComments(script).trimmed();
    return RunPageCaption(pageNumber, head);
}

void TfrmWork::ShowPageFileHint(int index, const QString &fileName)
{
    if (index < 0 || index >= cmbQueries->count())
        return;
    cmbQueries->setItemData(index, fileName.isEmpty() ? QVariant() : QVariant(fileName), Qt::ToolTipRole);
}

bool TfrmWork::IsPageModified(int index) const
{
    if (index < 0 || index >= querySets.size())
        return false;
    return index == currentPage ? txtQuery->isModified() : querySets.at(index)->modified;
}

bool TfrmWork::ConfirmDiscardPages(const QList<int> &indices)
{
    for (int i : indices) {
        if (!IsPageModified(i))
            continue;
        const TQuerySet *page = querySets.at(i);
        QString name = QStringLiteral("#") + QString::number(page->pageNumber);
        const QString file = i == currentPage ? scriptFileName : page->fileName;
        if (!file.isEmpty())
            name += QStringLiteral(" (") + file + QLatin1Char(')');
        if (!AskYesNo(QStringLiteral("Query page ") + name
                      + QStringLiteral(" has changes that are not saved. Do you want to discard them?")))
            return false;
    }
    return true;
}

void TfrmWork::btnClearQueriesClick()
{
    if (!AskYesNo(kDeleteQuestion))
        return;
    if (querySets.size() > 1)
        txtQuery->clear();
    DeleteQueryPage(cmbQueries->currentIndex());
}

void TfrmWork::DeleteQueryPage(int index)
{
    if (querySets.size() <= 1) {
        // The last page goes with the window, after the window's own questions.
        if (AskYesNo(kLastPageQuestion))
            close();
        return;
    }
    if (index < 0 || index >= querySets.size())
        return;
    delete querySets.takeAt(index);
    cmbQueries->removeItem(index);
    int show = -1;
    if (index < cmbQueries->count())
        show = index;
    else if (cmbQueries->count() > 0)
        show = index - 1;
    if (show >= 0) {
        cmbQueries->setCurrentIndex(show);
        RestoreQueryPage(show);
    }
    currentPage = cmbQueries->currentIndex();
    cmbQueries->update();
}

bool TfrmWork::ClearQueryPages(bool ask)
{
    if (ask) {
        QList<int> all;
        for (int i = 0; i < querySets.size(); ++i)
            all << i;
        if (!ConfirmDiscardPages(all))
            return false;
    }
    qDeleteAll(querySets);
    querySets.clear();
    cmbQueries->clear();
    pageCounter = 0;
    currentPage = -1;
    return true;
}

void TfrmWork::ShowNamedQuery(const QString &text)
{
    if (!txtQuery->text().trimmed().isEmpty()) {
        const int pages = querySets.size();
        AddQueryPage();
        if (querySets.size() == pages)
            return; // refused while a run is under way
    }
    txtQuery->setText(text);
}

QWidget *TfrmWork::FindResultTab(int resultNumber) const
{
    for (int i = 0; i < activeResultPages->count(); ++i) {
        QWidget *tab = activeResultPages->widget(i);
        if (tab->property("Tag").isValid() && tab->property("Tag").toInt() == resultNumber)
            return tab;
    }
    return nullptr;
}

int TfrmWork::GetResultTabCount() const
{
    return activeResultPages->count() - 1;
}

void TfrmWork::AttachResultGridHandlers()
{
    if (GetResultDisplayMode() != 0)
        return;
    for (TVirtualStringGrid *grid : m_resultDisplay->ResultGrids())
        PrepareResultGrid(grid);
}

void TfrmWork::PrepareResultGrid(TVirtualStringGrid *grid)
{
    if (!grid)
        return;
    // The painter comes with the grid; the tools (row editing, header
    // buttons, drill-down) read header objects from the catalog, so they
    // come once the run has freed the connection.
    TGridCellPainter::Apply(grid);
    if (grid->property("prepared").toBool() || IsRunning() || grid->GridColumnCount() < 1
        || grid->GridRowCount() < 1 || grid->GetCell(0, 0).trimmed().isEmpty())
        return;
    grid->setProperty("prepared", true);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    PrepareGridTools(grid);
}

// ---- line ends --------------------------------------------------------------------------------

void TfrmWork::UseLineEnd(TLineEnd lineEnd)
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

TLineEnd TfrmWork::UsedLineEnd() const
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

// ---- opening files ---------------------------------------------------------------------------

QString TfrmWork::RunFileDialog(QFileDialog *dialog)
{
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return QString();
    return dialog->selectedFiles().first();
}

void TfrmWork::OpenScriptDialog()
{
    const QString name = RunFileDialog(dlgOpenFile);
    if (!name.isEmpty())
        OpenScriptFile(name);
}

bool TfrmWork::OpenScriptFile(const QString &fileName)
{
    if (fileName.toLower().endsWith(QLatin1String(".qwb"))) {
        const bool opened = OpenWorkbook(fileName);
        btnSave->setEnabled(false);
        return opened;
    }
    if (currentPage < 0 || currentPage >= querySets.size())
        CreateQueryPage(QString());
    if (!ConfirmDiscardPages({currentPage}))
        return false;
    QString text;
    TScriptEncoding encoding = TScriptEncoding::Utf8;
    QString error;
    if (!TScriptFile::Read(fileName, &text, &encoding, &error)) {
        ShowError(error);
        return false;
    }
    txtQuery->setText(text);
    UseLineEnd(TScriptFile::DetectLineEnd(text));
    txtQuery->setModified(false);
    scriptFileName = fileName;
    scriptEncoding = encoding;
    querySets.at(currentPage)->SetFileName(fileName);
    UpdateCaption(QString());
    cmbQueries->setItemText(currentPage, PageCaption(querySets.at(currentPage)->pageNumber, text));
    ShowPageFileHint(currentPage, fileName);
    cmbQueries->setCurrentIndex(currentPage);
    btnSave->setEnabled(false);
    return true;
}

bool TfrmWork::OpenWorkbook(const QString &fileName)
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
    for (int i = 0; i < skipped; ++i)
        DebugLog(QStringLiteral("Workbook file seems to be in an incorrect format"));
    if (!loaded) {
        if (!error.isEmpty())
            ShowError(error);
        return false;
    }
    workbookFileName = fileName;
    ClearQueryPages(false);
    for (const TWorkbookPage &page : pages) {
        TQuerySet *set = CreateQueryPage(page.fileName);
        set->scriptLines = page.script.split(QLatin1Char('\n'));
        set->encoding = page.fileName.isEmpty() ? TScriptEncoding::Utf8 : page.encoding;
        set->lineEnd = TScriptFile::DetectLineEnd(page.script);
        set->modified = false;
    }
    for (int i = 0; i < querySets.size(); ++i)
        cmbQueries->setItemText(i, PageCaption(querySets.at(i)->pageNumber, pages.at(i).script));
    cmbQueries->setCurrentIndex(0);
    RestoreQueryPage(0);
    currentPage = 0;
    return true;
}

void TfrmWork::OpenDroppedScripts(const QList<QUrl> &urls)
{
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString name = url.toLocalFile();
        const QFileInfo info(name);
        if (!info.exists())
            continue;
        const QString lower = name.toLower();
        if (lower.endsWith(QLatin1String(".qwb")) || lower.endsWith(QLatin1String(".sql"))) {
            OpenScriptFile(name);
        } else if (AskYesNo(QStringLiteral("File ") + name
                            + QStringLiteral(" is not a valid script file for Tabrix. Would you still like to open it?"))) {
            OpenScriptFile(name);
        }
    }
}

// ---- saving ------------------------------------------------------------------------------------

void TfrmWork::SaveActiveTab(const QString &fileName)
{
    QWidget *tab = pgcMain->currentWidget();
    if (tab == tbResult || (resultsInQueryTab && focusInInlineResults && tab == tbQuery)) {
        if (GetResultDisplayMode() != 0) {
            const QString target = fileName.isEmpty() ? RunFileDialog(dlgSaveResult) : fileName;
            if (!target.isEmpty()) {
                QString error;
                if (!TScriptFile::Write(target, activeTextResult->toPlainText(), TScriptEncoding::Utf8, &error))
                    ShowError(error);
            }
        } else {
            ExportResultGrid();
        }
    } else if (tab == tbQuery) {
        if (!fileName.isEmpty())
            scriptFileName = fileName;
        if (!SaveScript())
            return;
    } else if (tab == tbCatalog) {
        CatalogTab()->SaveCatalogCache();
    }
    UpdateCaption(QString());
}

bool TfrmWork::SaveScript()
{
    if (scriptFileName.isEmpty()) {
        const QString chosen = RunFileDialog(dlgSaveFile);
        if (chosen.isEmpty())
            return false;
        scriptFileName = chosen;
    }
    const QString target = TScriptFile::WithSqlExtension(scriptFileName);
    const QString text = txtQuery->text();
    if (!TScriptFile::CanEncode(text, scriptEncoding)) {
        if (!AskYesNo(QStringLiteral("The script holds characters that cannot be saved as ")
                      + TScriptFile::EncodingName(scriptEncoding)
                      + QStringLiteral(". Do you want to save it as UTF-8?")))
            return false;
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
    return true;
}

void TfrmWork::SaveWorkbook()
{
    SaveWorkbookFile();
}

void TfrmWork::SaveWorkbookAs()
{
    SaveWorkbookFileAs();
}

bool TfrmWork::SaveWorkbookFileAs()
{
    const QString chosen = RunFileDialog(dlgSaveWorkbook);
    if (chosen.isEmpty())
        return false;
    workbookFileName = chosen;
    return SaveWorkbookFile();
}

bool TfrmWork::SaveWorkbookFile()
{
    if (workbookFileName.isEmpty())
        return SaveWorkbookFileAs();
    QList<TWorkbookPage> pages;
    for (int i = 0; i < querySets.size(); ++i) {
        const TQuerySet *set = querySets.at(i);
        TWorkbookPage page;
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
        if (!page.fileName.isEmpty() && !TScriptFile::CanEncode(page.script, page.encoding))
            unencodable << page.fileName;
    }
    if (!unencodable.isEmpty()
        && !AskYesNo(QStringLiteral("These script files hold characters that their encoding cannot hold:\n\n")
                     + unencodable.join(QLatin1Char('\n')) + QStringLiteral("\n\nDo you want to save them as UTF-8?")))
        return false;
    for (TWorkbookPage &page : pages) {
        if (unencodable.contains(page.fileName))
            page.encoding = TScriptEncoding::Utf8;
    }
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
    for (int i = 0; i < querySets.size(); ++i) {
        TQuerySet *set = querySets.at(i);
        set->encoding = pages.at(i).encoding;
        set->modified = false;
    }
    if (currentPage >= 0 && currentPage < pages.size())
        scriptEncoding = pages.at(currentPage).encoding;
    txtQuery->setModified(false);
    btnSave->setEnabled(false);
    return true;
}

void TfrmWork::SaveToFile1Click()
{
    const QString chosen = RunFileDialog(dlgSaveFile);
    if (chosen.isEmpty())
        return;
    QString error;
    if (!TScriptFile::Write(chosen, CatalogTab()->txtCatalog->text(), TScriptEncoding::Utf8, &error))
        ShowError(error);
}

// ---- drops on the editor -------------------------------------------------------------------------

bool TfrmWork::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == txtQuery->viewport() || watched == txtQuery) {
        if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
            auto *d = static_cast<QDragMoveEvent *>(e);
            if (d->mimeData()->hasUrls()) {
                d->acceptProposedAction();
                return true;
            }
        } else if (e->type() == QEvent::Drop) {
            auto *d = static_cast<QDropEvent *>(e);
            if (d->mimeData()->hasUrls()) {
                d->acceptProposedAction();
                txtQuery->setUpdatesEnabled(false);
                OpenDroppedScripts(d->mimeData()->urls());
                txtQuery->setUpdatesEnabled(true);
                return true;
            }
        }
        return false;
    }
    return LayoutEventFilter(watched, e);
}
