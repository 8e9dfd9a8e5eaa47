#pragma once
#include "query/scriptfile.h"
#include "query/ui/queryset.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QAction;
class QComboBox;
class QEvent;
class QFileDialog;
class QMenu;
class QToolButton;
class QUrl;
class QWidget;
class QsciScintilla;
class TDirectDB;

// What the query pages need from the query window they sit in.
class IQueryPagesHost
{
public:
    virtual ~IQueryPagesHost() = default;
    // The query window: parent of the pages' dialogs and pop-ups.
    virtual QWidget *Window() = 0;
    // A run is under way (no page is added meanwhile).
    virtual bool IsRunning() const = 0;
    // The window's connection (null when none).
    virtual TDirectDB *Connection() const = 0;
    // The window's caption follows the shown page's file.
    virtual void UpdateCaption() = 0;
    virtual void ShowQueryTab() = 0;
    // The results show in the Query tab (below the editor).
    virtual bool ResultsInQueryTab() const = 0;
    // The last page was deleted: the window closes (after its own questions).
    virtual void CloseWindow() = 0;
    // The result tabs and text of the shown page: kept with the page as it is
    // left, shown again as it comes back; a new page starts with no text result.
    virtual void KeepPageResults(TQuerySet *page) = 0;
    virtual void RestorePageResults(TQuerySet *page) = 0;
    virtual void ClearTextResult() = 0;
    // The editor's pop-up opens: the window's own entries take their states.
    virtual void EditorPopupOpening() = 0;
    // "Convert to Code" on the text given, for this window.
    virtual void ConvertToCode(const QString &text) = 0;
    // A named query was saved: the main window's list follows.
    virtual void NamedQueriesChanged() = 0;
    // A script or workbook file was opened or saved: the recent files follow.
    virtual void FileOpenedOrSaved(const QString &fileName) = 0;
};

// The query pages of a query window: the pages (scripts, their files,
// encodings, line ends, results kept while another page shows), the
// workbook, the file dialogs, the drops of script files on the editor, and
// the editor's pop-up with its commands and the editor assistance (Format
// SQL, Convert to Code, rich copies, Save Named Query). The editor, the
// pages' list and the Save button are the window's controls; the pages work
// on them.
class TQueryPages : public QObject
{
    Q_OBJECT
public:
    struct Controls
    {
        QsciScintilla *txtQuery = nullptr;
        QComboBox *cmbQueries = nullptr;
        QToolButton *btnSave = nullptr;
        QToolButton *btnClearQueries = nullptr;
    };
    TQueryPages(std::unique_ptr<IQueryPagesHost> host, const Controls &controls);
    ~TQueryPages() override;

    // A file dialog of the window (not the platform's own).
    static QFileDialog *MakeFileDialog(QWidget *parent, const char *name, int acceptMode, const QString &suffix,
                                       const QStringList &filters);

    // ---- state -------------------------------------------------------------
    QList<TQuerySet *> querySets; // owned
    QString scriptFileName;
    int currentPage = -1;
    int pageCounter = 0;
    QString workbookFileName;
    TScriptEncoding scriptEncoding = TScriptEncoding::Utf8; // the form of the shown page's file
    QFileDialog *dlgOpenFile = nullptr;
    QFileDialog *dlgSaveFile = nullptr;
    QFileDialog *dlgSaveWorkbook = nullptr;

    // ---- pages (querypages.cpp) ------------------------------------------------
    TQuerySet *CreateQueryPage(const QString &fileName);
    void AddQueryPage();
    void StoreQueryPage(int index);
    void RestoreQueryPage(int index);
    void cmbQueriesClick();
    void CycleQueryPage(bool forward);
    void DeleteQueryPage(int index);
    void btnClearQueriesClick();
    // Deletes every page after asking about each modified one; false (and
    // nothing deleted) when a question was answered No.
    bool ClearQueryPages(bool ask = true);
    // Lets go of the pages without a question (the window closes).
    void FreePages();
    void ShowNamedQuery(const QString &text);
    // The caption of a page's entry: "#", the number, the script's start.
    static QString PageCaption(int pageNumber, const QString &script);
    // A run of `text` (the editor's when `fromEditor`) names the shown page's entry.
    void CaptionRunPage(const QString &text, bool fromEditor);
    // Shows the page's bound file as the tooltip of its entry (none when unbound).
    void ShowPageFileHint(int index, const QString &fileName);
    // Whether the page (the shown one by the editor) holds unsaved changes.
    bool IsPageModified(int index) const;
    bool AnyPageModified() const;
    // Asks about each modified page of `indices`; false on the first No.
    bool ConfirmDiscardPages(const QList<int> &indices);
    // The shown page's file (the window sets it only while the Query tab shows).
    void SetScriptFileName(const QString &fileName);

    // ---- files, workbooks, encodings, line ends (querypagesfiles.cpp) ----------------
    void OpenScriptDialog();
    bool OpenScriptFile(const QString &fileName);
    bool OpenWorkbook(const QString &fileName);
    // A file was opened: the editor takes the keys, the recent files list it.
    void FileOpened(const QString &fileName);
    void OpenDroppedScripts(const QList<QUrl> &urls);
    // Saves the shown page's script (asks for a file when it has none).
    bool SaveScript();
    bool SaveWorkbookFile();
    bool SaveWorkbookFileAs();
    // Runs a file dialog; the chosen file, or "" when cancelled.
    QString RunFileDialog(QFileDialog *dialog);
    // Script files dragged onto the editor (its own events and its viewport's):
    // true when the event was taken.
    bool EditorDropEvent(QEvent *e);
    // The editor's line end ("\r\n", "\n" or "\r").
    QString EditorLineEnd() const;
    // The line end the editor gives the lines typed or pasted into it: that
    // of the opened file, so that a save keeps the file's own line ends.
    void UseLineEnd(TLineEnd lineEnd);
    TLineEnd UsedLineEnd() const;

    // ---- the editor's pop-up and commands (querypagespopup.cpp) -------------------
    QMenu *ppmQuery = nullptr;
    QAction *Run1 = nullptr;
    QAction *Cut1 = nullptr;
    QAction *Copy1 = nullptr;
    QAction *Paste1 = nullptr;
    QAction *RichText1 = nullptr;
    QAction *HTML1 = nullptr;
    QAction *ShowTableTip1 = nullptr;
    QAction *ShowHistory1 = nullptr;
    QAction *Explain1 = nullptr;
    QAction *pmCommit = nullptr;
    QAction *pmRollback = nullptr;
    QAction *GenerateInsertScripts1 = nullptr;
    QAction *PublishToHTML1 = nullptr;
    QAction *SaveNamedQuery1 = nullptr;
    // The editor assistance's entries of the pop-up.
    QAction *ppmFormatSQL = nullptr;
    QAction *ConverttoCode1 = nullptr;
    // The entries' states as the pop-up opens.
    void ppmQueryPopup();
    void RichText1Click();
    void HTML1Click();
    // Format SQL: the selection, or the whole text (caret at the start), in
    // one undo step.
    void ppmFormatSQLClick();
    // Convert to Code: the selection, or the whole text, trimmed.
    void ConverttoCode1Click();
    // The first statement of the selection or text as a named query.
    void SaveAsNamedQuery();
    // Find (or Search Again) in the editor.
    void FindInEditor(bool again);
    // The editor's selection when not empty, else its whole text.
    QString EditorText() const;

private:
    void BuildQueryPopup();
    void BuildEditorAssistMenu();

    std::unique_ptr<IQueryPagesHost> m_host;
    QsciScintilla *txtQuery;
    QComboBox *cmbQueries;
    QToolButton *btnSave;
};
