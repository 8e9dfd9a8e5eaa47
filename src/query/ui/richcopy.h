#pragma once
#include <QByteArray>
#include <QString>

class QMimeData;
class QsciScintilla;

// Copies of an editor's selection that keep the lexer's colours and fonts:
// an HTML fragment, an RTF document and the plain text, together in one
// clipboard item. Nothing is made without a selection.
QString SelectionAsHtml(QsciScintilla *editor);
QByteArray SelectionAsRtf(QsciScintilla *editor);
// text/html, text/rtf and text/plain; null without a selection.
QMimeData *SelectionAsRichMime(QsciScintilla *editor);
