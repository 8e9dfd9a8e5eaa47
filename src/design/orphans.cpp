/*
 * Groups the boxes that wait for a missing table under one entry per name, until TakeDependents
 * hands them over and drops the entry.
 */
#include "design/orphans.h"

int TOrphan::AddDependent(TTableRect *box)
{
    // Duplicates are kept and counted; RemoveDependent takes out all of them.
    m_dependents.append(box);
    return static_cast<int>(m_dependents.size());
}

TOrphanCollection::~TOrphanCollection()
{
    Clear();
}

void TOrphanCollection::Clear()
{
    // Deletes the entries, not the boxes they point to.
    qDeleteAll(m_orphans);
    m_orphans.clear();
}

void TOrphanCollection::Add(const QString &name, TTableRect *box)
{
    for (TOrphan *orphan : m_orphans) {
        if (orphan->GetName() == name) {
            orphan->AddDependent(box);
            return;
        }
    }
    auto *orphan = new TOrphan(name);
    orphan->AddDependent(box);
    m_orphans.append(orphan);
}

void TOrphanCollection::RemoveTable(TTableRect *box)
{
    for (TOrphan *orphan : m_orphans)
        orphan->RemoveDependent(box);
}

QList<TTableRect *> TOrphanCollection::TakeDependents(const QString &name)
{
    for (qsizetype i = 0; i < m_orphans.size(); ++i) {
        if (m_orphans[i]->GetName() == name) {
            TOrphan *orphan = m_orphans.takeAt(i);
            // Copied before the delete, because GetDependents returns a reference into the entry.
            const QList<TTableRect *> dependents = orphan->GetDependents();
            delete orphan;
            return dependents;
        }
    }
    return {};
}
