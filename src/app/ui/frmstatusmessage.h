#pragma once
#include <QPointer>
#include <QWidget>

class QLabel;

// The one-line banner that long operations show in the middle of the main
// window while they work. One instance lives for the whole run; callers show
// it, set the text of pnlMain (directly or with window message 3028, whose
// lParam points to a zero-terminated UTF-8 text; wParam is not read), let
// pending events be handled so that it paints, and hide it when done.
class TfrmStatusMessage : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmStatusMessage(QWidget *mainWindow = nullptr);

    QLabel *pnlMain = nullptr;

    // Handler of message 3028: the banner text becomes the text at lParam.
    void ShowStatusText(qintptr lParam);

protected:
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    // A modal dialog opening (a login after a lost connection) takes the
    // banner away: it never covers the dialog the work now waits for.
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    QPointer<QWidget> m_mainWindow;
};

// The shared banner (null before the shared windows exist).
extern QPointer<TfrmStatusMessage> frmStatusMessage;
