#pragma once
#include <QDialog>
#include <QPointer>
#include <QStringList>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

// "Tip of the day": one tip at a time from the program folder's "tips.txt",
// with Next and Back. One window lives for the whole run; each showing
// presents the tip after the one seen last.
class TfrmTipOfDay : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmTipOfDay(QWidget *owner = nullptr);

    void LoadTips();
    void ShowNextTip();
    void ShowPreviousTip();
    int CurrentIndex() const { return m_index; }
    void SetCurrentIndex(int index) { m_index = index; }
    const QStringList &Tips() const { return m_tips; }

    QPlainTextEdit *txtTip = nullptr;
    QCheckBox *chkShowTipOnStartup = nullptr;
    QPushButton *btnClose = nullptr;
    QPushButton *btnNext = nullptr;
    QPushButton *btnBack = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void showCurrent();
    QStringList m_tips;
    int m_index = 0;
};

extern QPointer<TfrmTipOfDay> frmTipOfDay;

// The start-up tip: shows the shared window modally when "ShowTipOnStartup"
// is "1".
void ShowStartupTip();
