#pragma once
#include <QList>
#include <QString>

class TTableRect;

// A table that boxes of a diagram reference through foreign keys while it
// has no box itself, with the boxes that wait for it (not owned).
class TOrphan
{
public:
    explicit TOrphan(const QString &name) : m_name(name) {}
    const QString &GetName() const { return m_name; }
    const QList<TTableRect *> &GetDependents() const { return m_dependents; }
    int AddDependent(TTableRect *box);
    void RemoveDependent(TTableRect *box) { m_dependents.removeAll(box); }

private:
    QString m_name;
    QList<TTableRect *> m_dependents;
};

// The tables a diagram waits for, at most one entry per name.
class TOrphanCollection
{
public:
    TOrphanCollection() = default;
    ~TOrphanCollection();
    TOrphanCollection(const TOrphanCollection &) = delete;
    TOrphanCollection &operator=(const TOrphanCollection &) = delete;

    void Add(const QString &name, TTableRect *box);
    // Takes the box out of every entry; the entries stay.
    void RemoveTable(TTableRect *box);
    // The boxes waiting for `name`; the entry is gone afterwards.
    QList<TTableRect *> TakeDependents(const QString &name);
    int GetCount() const { return static_cast<int>(m_orphans.size()); }
    const QList<TOrphan *> &Orphans() const { return m_orphans; }
    void Clear();

private:
    QList<TOrphan *> m_orphans;
};
