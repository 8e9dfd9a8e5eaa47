#pragma once
#include <QDialog>
#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QTabWidget;
class TObjectComments;

// "Table for Remote Comments": shows the comment table's script for review.
class TfrmCommentConfirmation : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCommentConfirmation(QWidget *parent = nullptr);
    // The script as the user left it after "Create Table"; "" after "Cancel".
    QString Execute(const QString &script);

private:
    QPlainTextEdit *m_script;
};

// The comments panel of the Catalog tab: the local and the remote comment of
// the shown catalog object, saved when a memo loses the focus after a change.
class TCommentsPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TCommentsPanel(QWidget *parent = nullptr);

    // The comment state of the window's connection (not owned; may be null).
    void SetComments(TObjectComments *comments);
    // Saves both memos, then shows the comments of the object (an empty
    // object clears both memos).
    void ShowObject(const QString &label, const QString &object, const QString &part, const QString &kind);
    // Saves the memos that were changed.
    void SaveLocal();
    void SaveRemote();
    // The remote comment table's script review; replaced by tests.
    std::function<QString(const QString &script)> confirmScript;

    QPlainTextEdit *LocalMemo() const { return m_local; }
    QPlainTextEdit *RemoteMemo() const { return m_remote; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void OfferCommentTable();

    TObjectComments *m_comments = nullptr;
    QLabel *m_label;
    QTabWidget *m_pages;
    QPlainTextEdit *m_local;
    QPlainTextEdit *m_remote;
};
