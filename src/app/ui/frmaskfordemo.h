#pragma once
#include <QDialog>

class QLabel;

// "Watch a video tutorial": the offer, made once for each new program
// version, to open the web page of feature videos.
class TfrmAskForDemo : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAskForDemo(QWidget *owner = nullptr);

    void imgYesClick();
    void imgNoClick();

    QLabel *imgBackground = nullptr;
    QLabel *imgYes = nullptr;
    QLabel *imgNo = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// The offer of the first query window: when the program's "major.minor"
// sorts after "PromptForVideoTutorial" (which is then written), the offer is
// shown modally. Returns true when it was shown.
bool OfferVideoTutorial(QWidget *owner);

// The start-up prompts of the first query window, once per run: the
// automatic update check, then (while GlobalStartupTipPending is set, which
// it clears) the video-tutorial offer and the tip of the day.
void RunStartupPrompts(QWidget *queryWindow);
