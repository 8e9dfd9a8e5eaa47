#pragma once
#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
#include <Qsci/qsciscintilla.h>

// "Find/Replace": one window shared by every query window. It searches the
// bound editor with QScintilla's search (C++11 regular expressions when asked)
// and keeps the range of its last match, which "Replace" replaces.
class TfrmFindRep : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmFindRep(QWidget *owner = nullptr);

    // Binds `editor` and shows the window (not modal); the replace controls
    // show only in replace mode.
    void ShowForEditor(QsciScintilla *editor, bool replaceMode);
    // Binds `editor` and searches with the current settings, without showing
    // the window. The caller offers to search again from the start when it
    // returns false.
    bool FindNext(QsciScintilla *editor);

    bool DoFind();
    bool ReplaceOne();
    // The number of replacements; -1 when stopped by its limit.
    int ReplaceAll();

    void btnFindClick();
    void btnReplaceClick();
    void btnReplaceAllClick();

    QComboBox *cmbFind = nullptr;
    QComboBox *cmbReplace = nullptr;
    QLabel *lblReplace = nullptr;
    QCheckBox *chkCaseSensitive = nullptr;
    QCheckBox *chkWholeWord = nullptr;
    QCheckBox *chkRegExpression = nullptr;
    QRadioButton *rdbForward = nullptr;
    QRadioButton *rdbBack = nullptr;
    QCheckBox *chkPrompt = nullptr;
    QPushButton *btnFind = nullptr;
    QPushButton *btnReplace = nullptr;
    QPushButton *btnReplaceAll = nullptr;
    QPushButton *btnClose = nullptr;

    QsciScintilla *Editor() const { return m_editor; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void bind(QsciScintilla *editor);
    void setReplaceMode(bool on);
    void clearMatch();
    bool matchIsSelected() const;

    QPointer<QsciScintilla> m_editor;
    bool m_replaceMode = false;
    bool m_changing = false; // our own replacement is under way
    int m_matchStart = 0;     // the last match (byte positions); both 0 when none
    int m_matchEnd = 0;
};

// The shared window (null before the shared windows exist).
extern QPointer<TfrmFindRep> frmFindRep;
