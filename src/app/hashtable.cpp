/*
 * Stores pairs in a list that both Put and Get scan from the front, so each call slows as the
 * table grows.
 */
#include "app/hashtable.h"

#include <stdexcept>

int THashtable::Put(const QString &key, void *value)
{
    for (const TNameValuePair &pair : m_pairs)
        if (pair.key == key)
            throw std::runtime_error("Key value already exist in the hashtable");
    m_pairs.append({key, value});
    return int(m_pairs.size());
}

void *THashtable::Get(const QString &key) const
{
    for (const TNameValuePair &pair : m_pairs)
        if (pair.key == key)
            return pair.value;
    // A key stored with a null value gives this result too.
    return nullptr;
}
