#pragma once
#include <QString>

// The chosen group of one regular-expression match.
struct TRegExResult {
    int start = 0; // position in the whole subject of the group's first character
    int end = 0;   // position just past the group
    QString text;
};

// One-call regular expressions (PCRE syntax, letter case ignored): each Match
// compiles the pattern, matches it once from a start offset and reports one
// group. Positions count UTF-16 units of the subject.
class TRegEx
{
public:
    // Result codes of Match.
    static constexpr int kMatched = 1;
    static constexpr int kCompileError = 0;
    static constexpr int kNoMatch = -1;
    static constexpr int kGroupNotFound = -100;

    TRegEx() = default;

    // 1: matched, `result` holds the group; 0: the pattern did not compile
    // (LastError tells why); a negative engine code (-1 no match, ...): passed
    // on; -100: matched, but the group is not among those reported (the whole
    // match and at most 9 groups are reported; a match that sets more gives
    // -100 for every group). `result` is only written on 1.
    // Matching starts at `startOffset`, which then counts as the start of the
    // text for "^" and "\b"; the text from there counts up to its first NUL.
    int Match(const QString &subject, const QString &pattern, TRegExResult &result, int startOffset = 0,
              int group = 0);
    // The same on the whole of `subject`, NULs included, without looking for
    // one: for a caller that matches one text many times from rising offsets
    // (and has cut it at its first NUL once, if it must), so that each call
    // costs only the part of the text the engine reads.
    int MatchWhole(QStringView subject, const QString &pattern, TRegExResult &result, int startOffset = 0,
                   int group = 0);
    // The whole first match, or empty (no match or a pattern error).
    QString FirstMatch(const QString &subject, const QString &pattern);
    // The message for a result of Match. The engine's limits and failures
    // (-8 match limit, -21 depth or heap limit, -12, -14, -24, -26) are named
    // in the engine's words, those of the last Match when it gave the code.
    QString ErrorText(int code) const;
    QString LastError() const { return m_lastError; }

    // Compile options in the classic numbering: 1 caseless, 2 multi-line,
    // 4 dot matches all, 8 extended. 1 unless changed.
    int options = 1;

private:
    int MatchIn(QStringView subject, QStringView effective, const QString &pattern, TRegExResult &result,
                int startOffset, int group);

    QString m_lastError;
    int m_lastEngineCode = 0; // the engine's code behind the last negative result of Match
};
