#pragma once
#include <QColor>
#include <QPointer>
#include <QWidget>

class QTextEdit;
class QTimer;

// A borderless tooltip-like window with formatted text that views show for a
// few seconds beside a grid. One instance lives for the whole run; callers
// place it (left and top) before showing it.
class TfrmUserHints : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmUserHints(QWidget *owner = nullptr);

    // The text (lines separated by CR LF or LF), then SizeToText.
    void SetHintText(const QString &text);
    // Formats every occurrence of `word` (letter case ignored) from the
    // 0-based character position `start` to the end.
    void HighlightWord(const QString &word, bool bold, bool underline, const QColor &color, int start);
    // Shows the window and hides it again after `milliseconds`, at a click
    // anywhere, or when a modal dialog opens (the hint never covers one).
    void ShowFor(int milliseconds);
    // Moves the window so that its top left is at `global`, kept whole on
    // that screen.
    void PlaceAt(const QPoint &global);
    // Empty text: 100 by 30; otherwise the longest line's width plus 10 by
    // (its height plus 1) times the number of lines, measured in bold, with
    // room for the frame and margins: every line shows whole.
    void SizeToText();

    QTextEdit *txtMain = nullptr;
    QTimer *tmrMain = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void tmrMainTimer();
};

// The shared hints window (null before the shared windows exist).
extern QPointer<TfrmUserHints> frmUserHints;
