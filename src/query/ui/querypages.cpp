// The query pages: making, switching, deleting and naming the pages, and
// whether they hold unsaved changes.
#include "query/ui/querypages.h"

#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/sqltext.h"
#include "query/outcometext.h"

#include <QComboBox>
#include <QFileDialog>
#include <QToolButton>

#include <Qsci/qsciscintilla.h>

namespace {
const QString kLastPageQuestion = QStringLiteral(
    "This is the last query page in the set and if you try to delete this, it will close the window as well the "
    "database connection. Do you wish to continue?");
const QString kDeleteQuestion = QStringLiteral(
    "This will delete the current query set and will clear all the scripts. Do you wish to continue?");
} // namespace

TQueryPages::TQueryPages(std::unique_ptr<IQueryPagesHost> host, const Controls &controls)
    : m_host(std::move(host)), txtQuery(controls.txtQuery), cmbQueries(controls.cmbQueries), btnSave(controls.btnSave)
{
    QWidget *window = m_host->Window();
    dlgOpenFile = MakeFileDialog(window, "dlgOpenFile", QFileDialog::AcceptOpen, QStringLiteral("sql"),
                                 {QStringLiteral("Tabrix Query File (*.sql *.qwb)"), QStringLiteral("DDL Scripts (*.ddl)"),
                                  QStringLiteral("Text File (*.txt)"), QStringLiteral("All Files (*)")});
    dlgSaveFile = MakeFileDialog(window, "dlgSaveFile", QFileDialog::AcceptSave, QStringLiteral("sql"),
                                 {QStringLiteral("SQL File (*.sql)")});
    dlgSaveWorkbook = MakeFileDialog(window, "dlgSaveWorkbook", QFileDialog::AcceptSave, QStringLiteral("qwb"),
                                     {QStringLiteral("Tabrix Workbook File (*.qwb)")});
    connect(controls.btnClearQueries, &QToolButton::clicked, this, &TQueryPages::btnClearQueriesClick);
    // The `activated` signal comes only from the user's choice, not from setCurrentIndex. Code
    // that changes the index itself must therefore do the page switch too, as CycleQueryPage does.
    connect(cmbQueries, QOverload<int>::of(&QComboBox::activated), this, [this](int) { cmbQueriesClick(); });
    BuildEditorAssistMenu();
    BuildQueryPopup();
}

TQueryPages::~TQueryPages()
{
    // The pages are held by plain pointers, so they have to be freed by hand.
    FreePages();
}

QFileDialog *TQueryPages::MakeFileDialog(QWidget *parent, const char *name, int acceptMode, const QString &suffix,
                                         const QStringList &filters)
{
    const auto mode = QFileDialog::AcceptMode(acceptMode);
    auto *d = new QFileDialog(parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setOption(QFileDialog::DontUseNativeDialog, true);
    d->setAcceptMode(mode);
    d->setDefaultSuffix(suffix);
    d->setNameFilters(filters);
    // A dialog for opening accepts only a file that exists; the save dialogs keep the default and
    // can take a new name.
    if (mode == QFileDialog::AcceptOpen)
        d->setFileMode(QFileDialog::ExistingFile);
    return d;
}

// ---- pages ----------------------------------------------------------------------------------

TQuerySet *TQueryPages::CreateQueryPage(const QString &fileName)
{
    // The editor is emptied below without being stored, so a caller that wants to keep the shown
    // page must store it first. The page list and the combo box run in parallel: index i is the
    // same page in both, and each addition or removal must be made to both.
    auto *page = new TQuerySet(fileName);
    // Deleting a page does not lower the counter: after #1, #2 and #3, deleting #2 makes the next
    // page #4, so numbers are not reused within a set.
    page->pageNumber = ++pageCounter;
    querySets.append(page);
    cmbQueries->addItem(QStringLiteral("#%1 New query").arg(page->pageNumber));
    ShowPageFileHint(cmbQueries->count() - 1, fileName);
    cmbQueries->setCurrentIndex(cmbQueries->count() - 1);
    scriptFileName = fileName;
    scriptEncoding = TScriptEncoding::Utf8;
    currentPage = cmbQueries->currentIndex();
    DebugLog(QStringLiteral("Current query index = %1, total entries in query page = %2")
                 .arg(currentPage)
                 .arg(cmbQueries->count()));
    m_host->UpdateCaption();
    txtQuery->clear();
    UseLineEnd(page->lineEnd); // a new page: the platform's line end
    // This follows the clearing and the line end setting, so that neither leaves the new page
    // looking edited.
    txtQuery->setModified(false);
    m_host->ClearTextResult();
    return page;
}

void TQueryPages::AddQueryPage()
{
    if (m_host->IsRunning()) {
        ShowError(QStringLiteral("You cannot create another query page while queries are running in the background."));
        return;
    }
    // The old page's text must be taken before CreateQueryPage clears the editor.
    StoreQueryPage(cmbQueries->currentIndex());
    CreateQueryPage(QString());
    m_host->ShowQueryTab();
}

void TQueryPages::StoreQueryPage(int index)
{
    if (index < 0 || index >= querySets.size()) {
        ShowError(QStringLiteral("Invalid index for Query Set"));
        return;
    }
    TQuerySet *page = querySets.at(index);
    // Splitting at the line feed alone leaves any carriage return at the end of its line, so the
    // join in RestoreQueryPage gives back the same text.
    page->scriptLines = txtQuery->text().split(QLatin1Char('\n'));
    // Grids kept from an earlier visit are released before the host hands over the current
    // results.
    page->FreeStoredGrids();
    m_host->KeepPageResults(page);
    page->fileName = scriptFileName;
    page->encoding = scriptEncoding;
    page->lineEnd = UsedLineEnd();
    page->modified = txtQuery->isModified();
    page->caretPos = int(txtQuery->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS));
    page->anchorPos = int(txtQuery->SendScintilla(QsciScintilla::SCI_GETANCHOR));
    page->firstVisibleLine = int(txtQuery->SendScintilla(QsciScintilla::SCI_GETFIRSTVISIBLELINE));
}

void TQueryPages::RestoreQueryPage(int index)
{
    if (index < 0 || index >= querySets.size()) {
        ShowError(QStringLiteral("Invalid index for Query Set"));
        return;
    }
    TQuerySet *page = querySets.at(index);
    txtQuery->setText(page->scriptLines.join(QLatin1Char('\n')));
    UseLineEnd(page->lineEnd);
    // The page comes back as it was left: its caret (when inside the text),
    // its selection and its scroll position.
    const int length = txtQuery->length();
    if (page->caretPos > 0 && page->caretPos < length) {
        // The order matters: going to a position drops the selection and may scroll. The anchor is
        // therefore set after the caret, and the first visible line last. A caret of 4 with an
        // anchor of 10 selects from 4 to 10 again.
        txtQuery->SendScintilla(QsciScintilla::SCI_GOTOPOS, page->caretPos);
        if (page->anchorPos >= 0 && page->anchorPos <= length && page->anchorPos != page->caretPos)
            txtQuery->SendScintilla(QsciScintilla::SCI_SETANCHOR, page->anchorPos);
    }
    txtQuery->SendScintilla(QsciScintilla::SCI_SETFIRSTVISIBLELINE, page->firstVisibleLine);
    m_host->RestorePageResults(page);
    scriptFileName = page->fileName;
    scriptEncoding = page->encoding;
    // The flag is set after the text is loaded, since loading can change it, and the Save button
    // follows the page's own state.
    txtQuery->setModified(page->modified);
    btnSave->setEnabled(page->modified);
    m_host->UpdateCaption();
}

void TQueryPages::cmbQueriesClick()
{
    const int selected = cmbQueries->currentIndex();
    if (selected == currentPage)
        return;
    // The combo box already shows the new page, while `currentPage` still names the one whose text
    // is in the editor. Updating it before this store would write the old text over the page just
    // chosen.
    StoreQueryPage(currentPage);
    RestoreQueryPage(selected);
    currentPage = selected;
    if (m_host->ResultsInQueryTab())
        txtQuery->setFocus();
}

void TQueryPages::CycleQueryPage(bool forward)
{
    const int n = cmbQueries->count();
    if (n <= 1)
        return;
    const int at = cmbQueries->currentIndex();
    // Adding n keeps the remainder from going negative. With three pages, forward from 2 gives 3 %
    // 3 = 0, and back from 0 gives 2 % 3 = 2.
    cmbQueries->setCurrentIndex(forward ? (at + 1) % n : (at - 1 + n) % n);
    cmbQueriesClick();
}

void TQueryPages::SetScriptFileName(const QString &fileName)
{
    scriptFileName = fileName;
}

QString TQueryPages::PageCaption(int pageNumber, const QString &script)
{
    // Only the start matters: a long script's comments are blanked in a
    // prefix, and in the whole text only when the prefix gives nothing.
    QString head = StripSqlComments(script.left(65536)).trimmed();
    // A script that opens with 70,000 characters of comment gives an empty head from the prefix
    // and is read again in full. A script of 65,536 characters or fewer has already been read
    // whole.
    if (head.isEmpty() && script.size() > 65536)
        head = StripSqlComments(script).trimmed();
    return RunPageCaption(pageNumber, head);
}

void TQueryPages::CaptionRunPage(const QString &text, bool fromEditor)
{
    // With no valid current page, such as -1 after ClearQueryPages, the last number given out is
    // used.
    const int pageNumber = currentPage >= 0 && currentPage < querySets.size() ? querySets.at(currentPage)->pageNumber
                                                                              : pageCounter;
    const QString caption = RunPageCaption(pageNumber, text);
    if (fromEditor && currentPage >= 0 && currentPage < cmbQueries->count()) {
        cmbQueries->setItemText(currentPage, caption);
        cmbQueries->setCurrentIndex(currentPage);
    }
}

void TQueryPages::ShowPageFileHint(int index, const QString &fileName)
{
    if (index < 0 || index >= cmbQueries->count())
        return;
    // An empty file name stores an invalid value, which removes an earlier tooltip.
    cmbQueries->setItemData(index, fileName.isEmpty() ? QVariant() : QVariant(fileName), Qt::ToolTipRole);
}

bool TQueryPages::IsPageModified(int index) const
{
    if (index < 0 || index >= querySets.size())
        return false;
    // A page's stored flag dates from when it was last left, so for the page on show the editor
    // itself is asked.
    return index == currentPage ? txtQuery->isModified() : querySets.at(index)->modified;
}

bool TQueryPages::AnyPageModified() const
{
    for (int i = 0; i < querySets.size(); ++i) {
        if (IsPageModified(i))
            return true;
    }
    // Text typed while there are no pages still counts as unsaved.
    return querySets.isEmpty() && txtQuery->isModified();
}

bool TQueryPages::ConfirmDiscardPages(const QList<int> &indices)
{
    // Each modified page gets its own question, and the first No ends the round. Nothing is
    // discarded here; the caller acts on the answer. An index out of range counts as unmodified,
    // so it does not reach the lookup below.
    for (int i : indices) {
        if (!IsPageModified(i))
            continue;
        const TQuerySet *page = querySets.at(i);
        QString name = QStringLiteral("#") + QString::number(page->pageNumber);
        // The shown page's file name may have changed since it was last stored, so the live one is
        // used. The question then names the page as, say, "#2 (a.sql)".
        const QString file = i == currentPage ? scriptFileName : page->fileName;
        if (!file.isEmpty())
            name += QStringLiteral(" (") + file + QLatin1Char(')');
        if (!AskYesNo(QStringLiteral("Query page ") + name
                      + QStringLiteral(" has changes that are not saved. Do you want to discard them?")))
            return false;
    }
    return true;
}

void TQueryPages::btnClearQueriesClick()
{
    if (!AskYesNo(kDeleteQuestion))
        return;
    // With a single page the editor is left alone, because the user can still decline the closing
    // of the window in DeleteQueryPage.
    if (querySets.size() > 1)
        txtQuery->clear();
    DeleteQueryPage(cmbQueries->currentIndex());
}

void TQueryPages::DeleteQueryPage(int index)
{
    if (querySets.size() <= 1) {
        // The last page goes with the window, after the window's own questions.
        if (AskYesNo(kLastPageQuestion))
            m_host->CloseWindow();
        return;
    }
    if (index < 0 || index >= querySets.size())
        return;
    delete querySets.takeAt(index);
    cmbQueries->removeItem(index);
    int show = -1;
    // After the removal the next page has moved into this index. Of three pages, deleting index 0
    // shows the new 0, while deleting index 2 leaves two pages and shows 1.
    if (index < cmbQueries->count())
        show = index;
    else if (cmbQueries->count() > 0)
        show = index - 1;
    if (show >= 0) {
        // When the shown page was deleted, the editor's text belongs to no page any more, so it is
        // not stored before the neighbour is restored.
        cmbQueries->setCurrentIndex(show);
        RestoreQueryPage(show);
    }
    currentPage = cmbQueries->currentIndex();
    cmbQueries->update();
}

bool TQueryPages::ClearQueryPages(bool ask)
{
    // A refusal returns before anything is freed, so the pages stay as they were. Without `ask`,
    // unsaved changes go without a question. Afterwards numbering starts again at #1, but the
    // editor's text is not cleared here.
    if (ask) {
        QList<int> all;
        for (int i = 0; i < querySets.size(); ++i)
            all << i;
        if (!ConfirmDiscardPages(all))
            return false;
    }
    FreePages();
    cmbQueries->clear();
    pageCounter = 0;
    currentPage = -1;
    return true;
}

void TQueryPages::FreePages()
{
    qDeleteAll(querySets);
    // Deleting the pages leaves their pointers in the list; without this, a later call, such as
    // the destructor's, would delete them twice.
    querySets.clear();
}

void TQueryPages::ShowNamedQuery(const QString &text)
{
    // An editor with nothing but white space is reused; otherwise the text gets a page of its own,
    // so existing work is not overwritten.
    if (!txtQuery->text().trimmed().isEmpty()) {
        // AddQueryPage returns nothing, so an unchanged page count is how a refusal shows.
        const int pages = querySets.size();
        AddQueryPage();
        if (querySets.size() == pages)
            return; // refused while a run is under way
    }
    txtQuery->setText(text);
}
