#include "app/ui/frmuserhints.h"

#include <QFontMetrics>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

QPointer<TfrmUserHints> frmUserHints;

namespace {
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
    const QFontMetrics metrics(txtMain->font());
    const int width = metrics.horizontalAdvance(longest) + 10;
    const int height = (metrics.height() + 1) * int(lines.size());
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
        cursor.mergeCharFormat(format);
        from = found.selectionEnd();
    }
}

void TfrmUserHints::ShowFor(int milliseconds)
{
    tmrMain->setInterval(milliseconds);
    tmrMain->start();
    QTextCursor cursor = txtMain->textCursor();
    cursor.movePosition(QTextCursor::Start);
    txtMain->setTextCursor(cursor);
    show();
}

void TfrmUserHints::tmrMainTimer()
{
    hide();
    tmrMain->stop();
}
