#pragma once
#include <QDialog>
#include <QPointer>
#include <QStringList>

class QComboBox;
class QToolButton;
class QsciScintilla;

// "Command History": pages through the SQL texts a query window has run,
// copies one and asks the query window to run it again (window message 3033,
// wParam the zero-based index, lParam 0). Not modal; stays on top.
class TfrmCmdHistory : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCmdHistory(QWidget *owner = nullptr);

    // The window that receives the run-again requests; none when created.
    void SetNotifyWindow(QObject *window) { m_notifyWindow = window; }
    QObject *NotifyWindow() const { return m_notifyWindow; }

    // Takes the list as it is now, offers "1" to n, shows the first command
    // and shows the window.
    void ShowHistory(const QStringList &commands);
    // The editor shows the command at that zero-based index.
    void ShowEntry(int index);

    QToolButton *btnClose = nullptr;
    QToolButton *btnRunAgain = nullptr;
    QToolButton *btnCopy2Clipboard = nullptr;
    QComboBox *cmbCmdNumber = nullptr;
    QsciScintilla *txtMain = nullptr;

private:
    void btnRunAgainClick();
    void btnCopy2ClipboardClick();

    QStringList m_commands;
    QPointer<QObject> m_notifyWindow;
};
