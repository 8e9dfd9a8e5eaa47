#include "app/tregex.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <memory>

namespace {
// The engine reports positions for the whole match and at most nine groups.
constexpr uint32_t kReportedPairs = 10;

uint32_t EngineOptions(int classic)
{
    uint32_t out = 0;
    if (classic & 1)
        out |= PCRE2_CASELESS;
    if (classic & 2)
        out |= PCRE2_MULTILINE;
    if (classic & 4)
        out |= PCRE2_DOTALL;
    if (classic & 8)
        out |= PCRE2_EXTENDED;
    return out;
}

// The engine's result codes in the classic numbering callers know.
int ClassicCode(int rc)
{
    switch (rc) {
    case PCRE2_ERROR_NOMATCH:
        return -1;
    case PCRE2_ERROR_NULL:
        return -2;
    case PCRE2_ERROR_BADOPTION:
        return -3;
    case PCRE2_ERROR_BADMAGIC:
    case PCRE2_ERROR_BADMODE:
        return -4;
    case PCRE2_ERROR_INTERNAL:
    case PCRE2_ERROR_INTERNAL_DUPMATCH:
        return -5;
    case PCRE2_ERROR_NOMEMORY:
        return -6;
    case PCRE2_ERROR_MATCHLIMIT:
        return -8;
    case PCRE2_ERROR_PARTIAL:
        return -12;
    case PCRE2_ERROR_DEPTHLIMIT:
    case PCRE2_ERROR_HEAPLIMIT:
        return -21;
    case PCRE2_ERROR_BADOFFSET:
        return -24;
    case PCRE2_ERROR_RECURSELOOP:
        return -26;
    default:
        return -14; // the classic "internal error"
    }
}

// The engine's code that stands for a classic code in the texts (the codes
// that ClassicCode can give besides those of the fixed table).
int EngineCodeOf(int classic)
{
    switch (classic) {
    case -8:
        return PCRE2_ERROR_MATCHLIMIT;
    case -12:
        return PCRE2_ERROR_PARTIAL;
    case -14:
        return PCRE2_ERROR_INTERNAL;
    case -21:
        return PCRE2_ERROR_DEPTHLIMIT;
    case -24:
        return PCRE2_ERROR_BADOFFSET;
    case -26:
        return PCRE2_ERROR_RECURSELOOP;
    default:
        return 0;
    }
}

QString EngineMessage(int engineCode)
{
    PCRE2_UCHAR message[256] = {};
    if (pcre2_get_error_message(engineCode, message, sizeof message / sizeof message[0]) < 0)
        return QString();
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(message));
}

struct CodeFree {
    void operator()(pcre2_code *c) const { pcre2_code_free(c); }
};
struct DataFree {
    void operator()(pcre2_match_data *d) const { pcre2_match_data_free(d); }
};
} // namespace

int TRegEx::Match(const QString &subject, const QString &pattern, TRegExResult &result, int startOffset, int group)
{
    m_lastEngineCode = 0;
    if (startOffset < 0 || startOffset > subject.size()) {
        m_lastEngineCode = PCRE2_ERROR_BADOFFSET;
        return -24; // outside the subject
    }
    // The text from the offset on, up to its first NUL.
    const QStringView rest = QStringView(subject).mid(startOffset);
    const qsizetype nul = rest.indexOf(QChar(u'\0'));
    return MatchIn(subject, nul < 0 ? rest : rest.left(nul), pattern, result, startOffset, group);
}

int TRegEx::MatchWhole(QStringView subject, const QString &pattern, TRegExResult &result, int startOffset, int group)
{
    m_lastEngineCode = 0;
    if (startOffset < 0 || startOffset > subject.size()) {
        m_lastEngineCode = PCRE2_ERROR_BADOFFSET;
        return -24;
    }
    return MatchIn(subject, subject.mid(startOffset), pattern, result, startOffset, group);
}

int TRegEx::MatchIn(QStringView subject, QStringView effective, const QString &pattern, TRegExResult &result,
                    int startOffset, int group)
{
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    std::unique_ptr<pcre2_code, CodeFree> code(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()), PCRE2_SIZE(pattern.size()),
                      EngineOptions(options), &errorCode, &errorOffset, nullptr));
    if (!code) {
        PCRE2_UCHAR message[256] = {};
        pcre2_get_error_message(errorCode, message, sizeof message / sizeof message[0]);
        m_lastError = QStringLiteral("Regex error occurred at position ") + QString::number(errorOffset)
                      + QStringLiteral(": ") + QString::fromUtf16(reinterpret_cast<const char16_t *>(message));
        return kCompileError;
    }
    std::unique_ptr<pcre2_match_data, DataFree> data(pcre2_match_data_create(kReportedPairs, nullptr));
    if (!data) {
        m_lastEngineCode = PCRE2_ERROR_NOMEMORY;
        return -6;
    }
    // Matched in place: the engine sees the effective text as the whole
    // subject, so "^" and "\b" take its first character for the start.
    const int rc = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(effective.utf16()),
                               PCRE2_SIZE(effective.size()), 0, 0, data.get(), nullptr);
    code.reset();
    if (rc < 0) {
        m_lastEngineCode = rc;
        return ClassicCode(rc);
    }
    // rc is the highest group set plus one, or 0 when more were set than reported.
    if (group < 0 || rc - 1 < group)
        return kGroupNotFound;
    const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer(data.get());
    const PCRE2_SIZE first = ovector[2 * group];
    const PCRE2_SIZE last = ovector[2 * group + 1];
    if (first == PCRE2_UNSET) {
        // A group that took no part in the match.
        result.start = startOffset - 1;
        result.end = startOffset - 1;
        result.text.clear();
    } else {
        result.start = int(first) + startOffset;
        result.end = int(last) + startOffset;
        result.text = last > first ? subject.mid(result.start, result.end - result.start).toString() : QString();
    }
    return kMatched;
}

QString TRegEx::FirstMatch(const QString &subject, const QString &pattern)
{
    TRegExResult result;
    return Match(subject, pattern, result, 0, 0) == kMatched ? result.text : QString();
}

QString TRegEx::ErrorText(int code) const
{
    switch (code) {
    case 0:
        return m_lastError;
    case -1:
        return QStringLiteral("No match found");
    case -2:
        return QStringLiteral("A null value was passed as input");
    case -3:
        return QStringLiteral("An unrecognized bit was set in the options argument");
    case -4:
        return QStringLiteral("Bad magic number");
    case -5:
        return QStringLiteral(
            "While running the pattern match, an unknown item was encountered in the compiled pattern");
    case -6:
        return QStringLiteral("More than 20 groups found. Only upto 20 groups are supported");
    case -100:
        return QStringLiteral("Group not found. Try a lower value for group");
    default:
        break;
    }
    // The engine's own words for what stopped the match ("match limit
    // exceeded", ...): those of the last Match when it gave this code.
    int engineCode = EngineCodeOf(code);
    if (m_lastEngineCode != 0 && ClassicCode(m_lastEngineCode) == code)
        engineCode = m_lastEngineCode;
    const QString message = engineCode != 0 ? EngineMessage(engineCode) : QString();
    if (message.isEmpty())
        return QStringLiteral("Unknown error occurred");
    return QStringLiteral("Regex match error: ") + message;
}
