#pragma once
#include <QList>
#include <QString>

// A list of unique (key, value) pairs in the order they were added, looked up
// by key (exact, case-sensitive). The table never owns, copies or frees what
// its values point to. There is no removal and no replacement.
struct TNameValuePair {
    QString key;
    void *value = nullptr;
};

class THashtable
{
public:
    // Adds a pair and returns the number of pairs. A key already present
    // throws std::runtime_error("Key value already exist in the hashtable")
    // and leaves the table as it was.
    int Put(const QString &key, void *value);
    // The value stored under `key`, or null.
    void *Get(const QString &key) const;
    int Count() const { return int(m_pairs.size()); }

private:
    QList<TNameValuePair> m_pairs;
};
