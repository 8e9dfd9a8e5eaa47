/*
 * Shows a painted dialog that offers the feature videos, and runs the prompts of program start.
 * Two picture labels serve as buttons: eventFilter turns a mouse release on them into imgYesClick
 * or imgNoClick, and both close the dialog. OfferVideoTutorial decides from the stored version
 * whether to show it, and RunStartupPrompts puts it between the update check and the tip of the
 * day.
 */
#include "app/ui/frmaskfordemo.h"
#include "app/ui/frmcheckforupdates.h"
#include "app/ui/frmtipofday.h"
#include "app/globals.h"
#include "app/settingsstore.h"
#include "app/shellutil.h"
#include "app/supportlinks.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace {
// The size must match the 151 by 41 geometry of the labels. The half-pixel offset centres the
// one-pixel outline on whole pixels, from 0.5 to 150.5 across, so it stays sharp and is not cut
// off at the edges.
QPixmap buttonPicture(const QString &text, const QColor &colour)
{
    QPixmap pixmap(151, 41);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(colour.darker(130));
    p.drawRoundedRect(QRectF(0.5, 0.5, 150, 40), 8, 8);
    QFont f = p.font();
    f.setPointSize(11);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(pixmap.rect(), Qt::AlignCenter, text);
    return pixmap;
}

QPixmap backgroundPicture()
{
    QPixmap pixmap(453, 302);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QFont title = p.font();
    title.setPointSize(16);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(0x1F, 0x3A, 0x68));
    p.drawText(QRect(20, 30, 413, 40), Qt::AlignCenter, QStringLiteral("New to this version of Tabrix?"));
    QFont body = p.font();
    body.setPointSize(11);
    body.setBold(false);
    p.setFont(body);
    p.setPen(Qt::black);
    // The text box ends at y = 210, which keeps it clear of the two buttons that begin at y = 235.
    p.drawText(QRect(30, 90, 393, 120), Qt::AlignCenter | Qt::TextWordWrap,
               QStringLiteral("Short videos show the features of Tabrix step by step. "
                              "Would you like to watch them now on our web site?"));
    return pixmap;
}
} // namespace

TfrmAskForDemo::TfrmAskForDemo(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmAskForDemo"));
    setWindowTitle(QStringLiteral("Watch a video tutorial"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedSize(453, 302);
    // Created before the buttons, because later siblings lie on top; made after them, it would
    // cover both and take their clicks.
    imgBackground = new QLabel(this);
    imgBackground->setObjectName(QStringLiteral("imgBackground"));
    imgBackground->setGeometry(0, 0, 453, 302);
    imgBackground->setPixmap(backgroundPicture());
    imgYes = new QLabel(this);
    imgYes->setObjectName(QStringLiteral("imgYes"));
    imgYes->setGeometry(25, 235, 151, 41);
    imgYes->setPixmap(buttonPicture(QStringLiteral("Yes, show me"), QColor(0x2E, 0x8B, 0x57)));
    imgNo = new QLabel(this);
    imgNo->setObjectName(QStringLiteral("imgNo"));
    imgNo->setGeometry(280, 235, 151, 41);
    imgNo->setPixmap(buttonPicture(QStringLiteral("No, thanks"), QColor(0x80, 0x80, 0x80)));
    for (QLabel *l : {imgYes, imgNo}) {
        l->setCursor(Qt::PointingHandCursor);
        l->installEventFilter(this);
    }
}

bool TfrmAskForDemo::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == imgYes) {
            imgYesClick();
            return true;
        }
        if (watched == imgNo) {
            imgNoClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmAskForDemo::imgYesClick()
{
    // The page has to be opened here, as OfferVideoTutorial ignores the result of exec.
    OpenUrl(WebPageAddress(kFeatureVideosPagePath));
    accept();
}

void TfrmAskForDemo::imgNoClick()
{
    reject();
}

bool OfferVideoTutorial(QWidget *owner)
{
    const QString current = TutorialVersionText(ProgramVersionText());
    // Without a version text nothing can be compared, and the stored setting is left alone.
    if (current.isEmpty())
        return false;
    const QString stored = ReadSetting(QStringLiteral("PromptForVideoTutorial"), QStringLiteral("0.0"));
    // Written after the old value is read, or the version would be compared with itself, and
    // before the dialog opens, so any way of closing it uses up the offer. With "0.0" stored and
    // "2.1" running, "2.1" is written and offered; the next start finds "2.1" and stays quiet. The
    // write also happens when no offer is due.
    WriteSetting(QStringLiteral("PromptForVideoTutorial"), current);
    if (!ShouldOfferVideoTutorial(current, stored))
        return false;
    TfrmAskForDemo offer(owner);
    offer.exec();
    return true;
}

void RunStartupPrompts(QWidget *queryWindow)
{
    // Comes before the flag test because it keeps its own once-per-run flag. It only starts a
    // worker thread, so the prompts below do not wait for the server.
    RunAutomaticUpdateCheck(queryWindow);
    if (!GlobalStartupTipPending)
        return;
    // Cleared before the modal offer, whose event loop could let another call in; that call then
    // returns at the test above.
    GlobalStartupTipPending = false;
    OfferVideoTutorial(queryWindow);
    ShowStartupTip();
}
