#pragma once
#include <QString>
#include <QStringList>

// Cuts a text into tokens at a delimiter of one or more characters, optionally
// respecting a quote character, once, when constructed.
//
// - Outside quotes each occurrence of the delimiter ends a token; occurrences
//   are found left to right and do not overlap.
// - The quote character toggles "inside quotes"; it is dropped from the tokens
//   unless `keepQuoteChars` is set (then the opening and closing quotes stay).
// - With `skipEmpty`, empty tokens before a delimiter are not stored; the last
//   token is always stored, so the list is never empty (an empty text gives
//   one empty token) and a text ending in the delimiter gives an empty last
//   token.
// - The text counts up to its first NUL character; an empty delimiter gives
//   the whole text as one token.
class TStringTokenizer
{
public:
    // Blank as the delimiter, skipping empty tokens.
    explicit TStringTokenizer(const QString &text);
    TStringTokenizer(const QString &text, const QString &delimiter);
    TStringTokenizer(const QString &text, const QString &delimiter, bool skipEmpty);
    // A null QChar as `quoteChar` means no quote character.
    TStringTokenizer(const QString &text, const QString &delimiter, QChar quoteChar, bool keepQuoteChars,
                     bool skipEmpty);

    int Count() const { return int(m_tokens.size()); }
    // The token at `index`; empty at or beyond the count. A negative index
    // throws std::out_of_range.
    QString Item(int index) const;
    // The token at `index`, or `def` when the index is outside the list.
    QString ItemOr(int index, const QString &def) const;
    bool HasMoreTokens() const { return m_cursor < m_tokens.size(); }
    // The next token of the iteration; past the last one throws std::out_of_range.
    QString NextToken();
    const QStringList &Tokens() const { return m_tokens; }

private:
    void Tokenize(const QString &text, const QString &delimiter);

    QStringList m_tokens;
    qsizetype m_cursor = 0;
    bool m_skipEmpty = true;
    QChar m_quoteChar;
    bool m_keepQuoteChars = false;
};
