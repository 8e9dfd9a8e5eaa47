#pragma once
#include <QList>
#include <Qsci/qscilexercustom.h>

struct TEditorStyle;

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

    // Paints from `styles` and the font `fontName`/`fontSize` in place of the
    // shared settings (an editing copy, such as the options dialog's sample);
    // the list must outlive the lexer or be replaced first. Call again after
    // changing the list. Null goes back to the shared settings.
    void UsePrivateStyles(const QList<TEditorStyle> *styles, const QString &fontName = QString(), int fontSize = 0);

private:
    const TEditorStyle *styleFor(int style) const;
    const QList<TEditorStyle> *m_styles = nullptr;
    QString m_fontName;
    int m_fontSize = 0;
};
