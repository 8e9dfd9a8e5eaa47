#pragma once
#include <QString>

class TDBPlugin;

// One statement rewrite rule of a plug-in: a blank-separated word pattern
// (`lookFor`) whose words beginning with "$" are parameters, and the SQL
// (`replaceWith`) that takes the words found at their places.
class TCodeTemplate
{
public:
    QString GetLookFor() const { return m_lookFor; }
    void SetLookFor(const QString &text) { m_lookFor = text; }
    QString GetReplaceWith() const { return m_replaceWith; }
    void SetReplaceWith(const QString &text) { m_replaceWith = text; }
    int GetNumParams() const { return m_numParams; }
    void SetNumParams(int count) { m_numParams = count; }
    bool GetCaseSensitive() const { return m_caseSensitive; }
    void SetCaseSensitive(bool on) { m_caseSensitive = on; }

private:
    bool m_caseSensitive = false;
    int m_numParams = 1;
    QString m_lookFor;
    QString m_replaceWith;
};

// The statement rewritten by the first of the plug-in's templates whose first
// word starts it (trimmed), or unchanged when none does or there is no plug-in.
QString ApplyCodeTemplates(const QString &statement, TDBPlugin *plugin);
// The statement with the pattern's parameters put into `replaceWith`, or the
// statement itself when the pattern does not fit.
QString RewriteWithTemplate(const QString &statement, const QString &lookFor, const QString &replaceWith,
                            int numParams, bool caseSensitive);
