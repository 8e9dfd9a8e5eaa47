/*
 * Shows a small formatted text window that goes away by itself. Callers set the text first, which
 * also sizes the window, then highlight words and place it, and call ShowFor last: highlights need
 * the text in place, and PlaceAt works with the current size. ShowFor starts a timer and an
 * application-wide event filter; the timer, a mouse press or a modal window hides the hint, and
 * hideEvent then stops both.
 */
#include "app/ui/frmuserhints.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHideEvent>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

QPointer<TfrmUserHints> frmUserHints;

namespace {
// split keeps empty parts, so a blank line between two others gives three lines and counts towards
// the window's height.
QStringList hintLines(const QString &text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t.split(QLatin1Char('\n'));
}
} // namespace

TfrmUserHints::TfrmUserHints(QWidget *owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmUserHints"));
    resize(365, 19);
    txtMain = new QTextEdit(this);
    txtMain->setObjectName(QStringLiteral("txtMain"));
    txtMain->setReadOnly(true);
    txtMain->setFocusPolicy(Qt::NoFocus);
    txtMain->setFrameStyle(QFrame::Panel | QFrame::Raised);
    txtMain->setLineWidth(1);
    txtMain->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtMain->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtMain->setLineWrapMode(QTextEdit::NoWrap);
    txtMain->document()->setDocumentMargin(1);
    QPalette pal = txtMain->palette();
    pal.setColor(QPalette::Base, QColor(0xFF, 0xFB, 0xF0)); // cream
    txtMain->setPalette(pal);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(txtMain);

    tmrMain = new QTimer(this);
    tmrMain->setObjectName(QStringLiteral("tmrMain"));
    tmrMain->setSingleShot(false);
    tmrMain->setInterval(5000);
    connect(tmrMain, &QTimer::timeout, this, &TfrmUserHints::tmrMainTimer);
}

void TfrmUserHints::SetHintText(const QString &text)
{
    txtMain->setPlainText(hintLines(text).join(QLatin1Char('\n')));
    SizeToText();
}

void TfrmUserHints::SizeToText()
{
    const QString text = txtMain->toPlainText();
    if (text.isEmpty()) {
        resize(100, 30);
        return;
    }
    const QStringList lines = hintLines(text);
    QString longest;
    for (const QString &line : lines) {
        if (line.size() > longest.size())
            longest = line;
    }
    // Measured in bold, as highlighted words are drawn, with the frame and
    // the text's margins: the text shows whole.
    QFont bold = txtMain->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // Frame and margin lie on both sides, hence the factor 2: at 1 pixel each this is 4, so three
    // lines in a font 16 pixels high need (16 + 1) * 3 + 4 = 55.
    const int frame = 2 * (txtMain->frameWidth() + int(txtMain->document()->documentMargin()));
    const int width = metrics.horizontalAdvance(longest) + 10 + frame;
    const int height = (metrics.height() + 1) * int(lines.size()) + frame;
    resize(width, height);
}

void TfrmUserHints::HighlightWord(const QString &word, bool bold, bool underline, const QColor &color, int start)
{
    if (word.isEmpty())
        return;
    QTextDocument *doc = txtMain->document();
    QTextCharFormat format;
    format.setForeground(color);
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    format.setFontUnderline(underline);
    int from = qMax(0, start);
    for (;;) {
        const QTextCursor found = doc->find(word, from);
        if (found.isNull())
            break;
        QTextCursor cursor(found);
        // Merging changes only the colour, weight and underline set above; other properties of the
        // text, such as its font family, stay.
        cursor.mergeCharFormat(format);
        // The search goes on behind the match, so the loop ends and matches do not overlap: "aa"
        // is found twice in "aaaa".
        from = found.selectionEnd();
    }
}

void TfrmUserHints::ShowFor(int milliseconds)
{
    tmrMain->setInterval(milliseconds);
    // start on a running timer begins the count again, so a second ShowFor gives the hint its full
    // time.
    tmrMain->start();
    QTextCursor cursor = txtMain->textCursor();
    cursor.movePosition(QTextCursor::Start);
    txtMain->setTextCursor(cursor);
    qApp->removeEventFilter(this);
    qApp->installEventFilter(this);
    show();
}

void TfrmUserHints::PlaceAt(const QPoint &global)
{
    QPoint at = global;
    if (const QScreen *screen = QGuiApplication::screenAt(global) ? QGuiApplication::screenAt(global)
                                                                  : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // right() is the last pixel inside, hence the + 1: on an area from 0 to 1919 a hint 300
        // wide starts at 1620 at most. qMax keeps the upper limit from falling below the lower
        // one, as qBound requires; a hint wider than the area starts at its left edge.
        at.setX(qBound(area.left(), at.x(), qMax(area.left(), area.right() + 1 - width())));
        at.setY(qBound(area.top(), at.y(), qMax(area.top(), area.bottom() + 1 - height())));
    }
    move(at);
}

bool TfrmUserHints::eventFilter(QObject *watched, QEvent *event)
{
    if (isVisible()) {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::NonClientAreaMouseButtonPress) {
            hide();
        } else if (type == QEvent::Show) {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (widget && widget != this && widget->isWindow() && widget->isModal())
                hide();
        }
    }
    // Events are watched, not consumed: the click that hides the hint still reaches its target.
    return QWidget::eventFilter(watched, event);
}

// Timer, click and modal window all hide through here, so neither the timer nor the filter keeps
// running behind a hidden hint.
void TfrmUserHints::hideEvent(QHideEvent *event)
{
    tmrMain->stop();
    qApp->removeEventFilter(this);
    QWidget::hideEvent(event);
}

void TfrmUserHints::tmrMainTimer()
{
    hide();
    tmrMain->stop();
}
