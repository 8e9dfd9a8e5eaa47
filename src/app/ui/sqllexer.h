#pragma once
#include <Qsci/qscilexercustom.h>

// The SQL lexer of every SQL editor: paints the token classes of the shared
// highlighting scheme (TEditorSettings::Scheme) in the colours and font
// styles of the shared style list, and follows both when they change.
// A custom lexer serves one editor, so each editor owns one; the rules and
// styles they read are the one shared set.
class TSqlLexer : public QsciLexerCustom
{
    Q_OBJECT
public:
    explicit TSqlLexer(QObject *parent = nullptr);

    const char *language() const override;
    QString description(int style) const override;
    void styleText(int start, int end) override;
    const char *wordCharacters() const override;
    bool caseSensitive() const override { return false; }

    QColor defaultColor(int style) const override;
    QFont defaultFont(int style) const override;
    QColor defaultPaper(int style) const override;

    // Takes the colours and fonts of the shared style list again.
    void RefreshFromSettings();
};
