#pragma once
#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QsciScintilla;
class TDBPlugin;
class TDBSearch;
class TDirectDB;
struct TDBSearchResult;

// "Database Search Wizard": a tool window on top of its owner, not modal,
// over a TDBSearch with its own object lists. A search runs on this thread
// and pumps events, so "Stop!" and Close reach it: Close stops the search
// and the window hides only once the search has returned; hiding posts 3046
// (wParam the request kind) to the owner, which frees the window later.
class TfrmDBSearchWiz : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDBSearchWiz(QWidget *owner);
    ~TfrmDBSearchWiz() override;

    void Execute(TDirectDB *connection, TDBPlugin *plugin, int requestKind);
    void btnSearchClick();
    void btnCopyClick();
    bool Searching() const { return m_searching; }
    TDBSearch *Search() const { return m_search.get(); }

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void BuildForm();
    void FillCriteria();
    void FillResultTree();
    void ShowObjectScript();

    QTabWidget *pgcMain = nullptr;
    QLineEdit *txtSearch = nullptr;
    QComboBox *cmbOwner = nullptr;
    QCheckBox *chkMatchCase = nullptr;
    QCheckBox *chkPartial = nullptr;
    QListWidget *lstTypes = nullptr;
    QLabel *lblStatus = nullptr;
    QProgressBar *prbMain = nullptr;
    QTreeWidget *trvMain = nullptr;
    QPushButton *btnCopy = nullptr;
    QsciScintilla *txtScript = nullptr;
    QPushButton *btnSearch = nullptr;
    QPushButton *btnClose = nullptr;

    TDirectDB *m_connection = nullptr;
    std::unique_ptr<TDBSearch> m_search;
    std::unique_ptr<TDBSearchResult> m_result;
    int m_requestKind = 1;
    bool m_searching = false;
    bool m_closePending = false;
};
