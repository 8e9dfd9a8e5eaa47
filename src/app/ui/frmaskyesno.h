#pragma once
#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;

// A yes/no question with "Don't ask this question again" and an optional
// More Info button. Ask answers 0 (No), 1 (No, don't ask again), 2 (Yes) or
// 3 (Yes, don't ask again); closing the window otherwise answers 0.
class TfrmAskYesNo : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAskYesNo(QWidget *owner = nullptr);

    // More Info (shown when `moreInfoValue` is not 0) sends window message
    // 3040 to the owner with `moreInfoValue` as wParam and leaves the
    // question open.
    int Ask(const QString &question, const QString &caption, bool defaultNo, int moreInfoValue);

    QGroupBox *GroupBox1 = nullptr;
    QLabel *lblMessage = nullptr;
    QCheckBox *rdbDontAsk = nullptr;
    QPushButton *btnYes = nullptr;
    QPushButton *btnNo = nullptr;
    QPushButton *btnMoreInfo = nullptr;

private:
    void btnYesClick();
    void btnNoClick();
    void btnMoreInfoClick();

    int m_answer = 0;
    int m_moreInfoValue = 0;
};
