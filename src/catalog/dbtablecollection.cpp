/*
 * Keeps a connection's tables and stored procedures in two owning lists, finds them by name, and
 * maintains the relationships between tables. Tables are looked up through two maps from names to
 * list positions, checked against the table's present name and backed by a walk of the list for
 * renamed tables. A relationship is held on both sides: key entries, key texts and lines of text
 * on the parent, foreign key entries and a text on the child. Those lines are also what is saved
 * to and loaded from the local relationship file, so the tables must be added before that file is
 * loaded.
 */
#include "catalog/dbtablecollection.h"
#include "catalog/dbplugin.h"
#include "dbaccess/directdb.h"
#include "dbaccess/namequoting.h"
#include "app/cachefilename.h"
#include "app/datafolder.h"
#include "app/debuglog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <stdexcept>

namespace {
const QString kLineEnd = QStringLiteral("\r\n");

// The ", "-joined items of a key text; the not-supported text reads as none.
QStringList Items(const QString &text)
{
    QStringList items;
    // The placeholder is a sentence for the user; split at its commas it could pass for column
    // names.
    if (text == NotSupportedText())
        return items;
    for (const QString &item : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        items << item.trimmed();
    return items;
}

// Adds `item` to a ", "-joined text unless an item equals it exactly.
void AddItem(QString *text, const QString &item)
{
    // Whole items are compared, so adding "ID" to "ORDER_ID, NAME" does append it, where a plain
    // substring search would find it inside "ORDER_ID".
    if (Items(*text).contains(item))
        return;
    if (text->isEmpty() || *text == NotSupportedText())
        *text = item;
    else
        *text += QStringLiteral(", ") + item;
}
} // namespace

// With a parent this gives "dbo.Orders::ID = dbo.Items::OrderID", with a blank one "ID =
// dbo.Items::OrderID". ParseRelationshipLine reads both forms, and DeleteRelationship compares
// whole lines, so a change of spacing must be made in all three.
QString FormatRelationshipLine(const QString &parent, const QString &keyColumn, const QString &child,
                               const QString &childColumn)
{
    const QString right = QStringLiteral(" = ") + child + QStringLiteral("::") + childColumn;
    if (parent.trimmed().isEmpty())
        return keyColumn + right;
    return parent + QStringLiteral("::") + keyColumn + right;
}

bool ParseRelationshipLine(const QString &line, QString *parent, QString *keyColumn, QString *child,
                           QString *childColumn)
{
    // The first " = " divides the sides, and the first "::" in a side divides table from column.
    // Without " = " the result is false and the out arguments are left untouched.
    const qsizetype eq = line.indexOf(QStringLiteral(" = "));
    if (eq < 0)
        return false;
    const QString left = line.left(eq);
    const QString right = line.mid(eq + 3);
    const auto split = [](const QString &part, QString *before, QString *after) {
        const qsizetype colons = part.indexOf(QStringLiteral("::"));
        if (colons >= 0) {
            *before = part.left(colons);
            *after = part.mid(colons + 2);
        } else {
            // The short form kept in DependentTableLines has no parent, so "ID" gives an empty
            // table name and the column "ID".
            before->clear();
            *after = part;
        }
    };
    split(left, parent, keyColumn);
    split(right, child, childColumn);
    return true;
}

// ---- TDBTableCollection ------------------------------------------------------

TDBTableCollection::~TDBTableCollection()
{
    // Not the virtual call: a subclass is gone by now.
    TDBTableCollection::DeleteAll();
}

// The maps hold positions in m_tables and must be emptied along with it, or a later lookup would
// index past the end. Table pointers handed out earlier are invalid after this.
void TDBTableCollection::DeleteAll()
{
    for (TDBTable *table : m_tables)
        delete table;
    m_tables.clear();
    m_byQualifiedName.clear();
    m_byLowerName.clear();
}

// Takes ownership of the table; DeleteAll frees it. The returned position is also what both maps
// store, so removing or moving a table in the list would require rebuilding them.
int TDBTableCollection::Add(TDBTable *table)
{
    const int index = static_cast<int>(m_tables.size());
    m_tables.append(table);
    const QString qualified = table->GetQualifiedName();
    if (!m_byQualifiedName.contains(qualified))
        m_byQualifiedName.insert(qualified, index); // the first of a name wins
    // Tables of different owners may share a name, so this map keeps a list of positions in the
    // order of adding.
    m_byLowerName[table->GetName().toLower()].append(index);
    return index;
}

TDBTable *TDBTableCollection::Get(int index) const
{
    if (index < 0 || index >= m_tables.size())
        throw std::out_of_range("table index out of range");
    return m_tables.at(index);
}

TDBTable *TDBTableCollection::FindByQualifiedName(const QString &text) const
{
    const auto it = m_byQualifiedName.constFind(text);
    if (it != m_byQualifiedName.constEnd()) {
        TDBTable *table = m_tables.at(it.value());
        // The map keeps the name from the time of adding. A table renamed since then is still
        // found under its old name, so the present name is checked before it is returned.
        if (table->GetQualifiedName() == text)
            return table;
    }
    // A table renamed since it was added: walk the list.
    for (TDBTable *table : m_tables) {
        if (table->GetQualifiedName() == text)
            return table;
    }
    return nullptr;
}

TDBTable *TDBTableCollection::Find(const QString &owner, const QString &name) const
{
    // Owner and name are compared apart: ("s.x", "t") and ("s", "x.t") join
    // to the same text.
    const auto matches = [&](const TDBTable *table) {
        return table->GetName() == name && table->GetOwner().trimmed() == owner.trimmed();
    };
    // The lower-case map only narrows the candidates; the match itself is exact in the name and
    // ignores blanks around the owner.
    for (int index : m_byLowerName.value(name.toLower()))
        if (matches(m_tables.at(index)))
            return m_tables.at(index);
    for (TDBTable *table : m_tables)
        if (matches(table))
            return table;
    return nullptr;
}

// The owner plays no part, so of several tables with the name the one added first is returned.
// "orders" finds "ORDERS" only when caseSensitive is false.
TDBTable *TDBTableCollection::FindByName(const QString &name, bool caseSensitive) const
{
    const QString lower = name.toLower();
    for (int index : m_byLowerName.value(lower)) {
        TDBTable *table = m_tables.at(index);
        if (caseSensitive ? table->GetName() == name : table->GetName().toLower() == lower)
            return table;
    }
    for (TDBTable *table : m_tables) {
        if (caseSensitive ? table->GetName() == name : table->GetName().toLower() == lower)
            return table;
    }
    return nullptr;
}

TDBTableHolder *TDBTableCollection::FindHolder(const QString &text) const
{
    TDBTable *table = FindByQualifiedName(text);
    return table ? table->GetHolder() : nullptr;
}

// Letter case is ignored throughout. With split set, "dbo.Orders" looks for orders of owner dbo;
// without it the whole text is taken as a table name that contains a dot.
TDBTable *TDBTableCollection::FindForEditorWord(const QString &word, bool split, const QString &quote) const
{
    const QString trimmed = word.trimmed();
    QString owner, name;
    QStringList parts;
    // Quoted parts keep the dots and quotes they hold; the text is split at
    // the dots between them only.
    if (SplitQuotedName(trimmed, quote, &parts) && (parts.size() == 1 || (split && parts.size() == 2))) {
        if (parts.size() == 2)
            owner = parts.first();
        name = parts.last();
    } else {
        // Reached when the text does not come apart into one part, or into two with split set.
        // Only the first dot counts: "a.b.c" gives the owner "a" and the name "b.c".
        const qsizetype dot = trimmed.indexOf(QLatin1Char('.'));
        if (split && dot >= 0) {
            owner = trimmed.left(dot);
            name = trimmed.mid(dot + 1);
        } else {
            name = trimmed;
        }
        // Here quote marks were not taken off by the splitting, so they are removed wherever they
        // stand; otherwise the name could not equal a plain catalog name.
        if (!quote.isEmpty()) {
            owner.remove(quote);
            name.remove(quote);
        }
    }
    owner = owner.toLower();
    name = name.toLower();
    const bool anyOwner = owner.trimmed().isEmpty();
    // Without an owner the first table of the name wins. With one, a table of that owner wins, and
    // if there is none the last candidate is returned: "x.orders" with a.orders and b.orders
    // listed gives b.orders, not null.
    const auto pick = [&](const QList<int> &candidates) -> TDBTable * {
        TDBTable *last = nullptr;
        for (int index : candidates) {
            TDBTable *table = m_tables.at(index);
            if (table->GetName().toLower() != name)
                continue;
            if (anyOwner)
                return table;
            last = table;
            if (table->GetOwner().toLower() == owner)
                return table;
        }
        return last;
    };
    if (TDBTable *table = pick(m_byLowerName.value(name)))
        return table;
    // Not indexed under that name (renamed since it was added): walk the list.
    QList<int> all;
    all.reserve(m_tables.size());
    for (int i = 0; i < m_tables.size(); ++i)
        all.append(i);
    return pick(all);
}

// Records the relationship on both tables. The parent gets a key entry if the column has none, two
// key texts and a line; the child gets a foreign key entry and its text. A null table makes it a
// no-op.
void TDBTableCollection::AddRelationship(TDBTable *parent, TDBTable *child, const QString &keyColumn,
                                         const QString &childColumn, bool onlyInModel)
{
    if (!parent || !child)
        return;
    // If the child column already points to this key, nothing is added. That keeps the texts and
    // lines from growing when the same relationship is loaded again.
    const QString target = child->GetForeignKeyTarget(childColumn);
    if (!target.isEmpty()
        && target.toLower() == (parent->GetQualifiedName() + QStringLiteral("::") + keyColumn).toLower())
        return;

    TDBTableHolder *p = parent->GetHolder();
    if (!parent->IsPrimaryKeyColumn(keyColumn, true)) {
        if (!p->pkFields)
            p->pkFields = new QList<TPKField *>;
        auto *field = new TPKField;
        field->fieldName = keyColumn;
        // Numbered from 1 after the existing key columns: with two in the list the new one gets 3.
        field->sequence = static_cast<qint32>(p->pkFields->size() + 1);
        field->ResolveFieldNumInTable(p->fields);
        field->onlyInModel = onlyInModel;
        p->pkFields->append(field);
    }
    // The key texts are compared item by item, never as patterns.
    AddItem(&p->PrimaryKeys, keyColumn);
    // Reads like "Items.OrderID", with the child's name alone; the line below carries the
    // qualified name, which loading needs to find the child again.
    AddItem(&p->DependentTables, child->GetName() + QLatin1Char('.') + childColumn);
    // The parent is left out because the line lives in the parent's own holder.
    // SaveLocalRelationships puts it in when writing.
    p->DependentTableLines += FormatRelationshipLine(QString(), keyColumn, child->GetQualifiedName(), childColumn)
                              + kLineEnd;

    TDBTableHolder *c = child->GetHolder();
    if (!c->fkFields)
        c->fkFields = new QList<TFKField *>;
    // Owner, table and both columns must all match, so a child column that refers to two parents
    // gets an entry for each of them.
    for (const TFKField *field : *c->fkFields) {
        if (field->tableName == p->Name && field->tableOwner == p->Owner && field->fieldName == keyColumn
            && field->fkFieldName == childColumn)
            return;
    }
    auto *field = new TFKField;
    field->tableOwner = p->Owner;
    field->tableName = p->Name;
    field->fieldName = keyColumn;
    field->fkFieldName = childColumn;
    field->onlyInModel = onlyInModel;
    c->fkFields->append(field);
    // Gives for example "OrderID (Orders.ID)", joined to earlier items with a comma.
    const QString item = childColumn + QStringLiteral(" (") + p->Name + QLatin1Char('.') + keyColumn + QLatin1Char(')');
    if (c->ForeignKeys.isEmpty() || c->ForeignKeys == NotSupportedText())
        c->ForeignKeys = item;
    else
        c->ForeignKeys += QStringLiteral(", ") + item;
}

// Both tables must be non-null, unlike in AddRelationship. A child without a foreign key list is
// an error and throws before anything is changed; a list without a matching entry is not.
void TDBTableCollection::DeleteRelationship(TDBTable *parent, TDBTable *child, const QString &keyColumn,
                                            const QString &childColumn)
{
    TDBTableHolder *c = child->GetHolder();
    if (!c->fkFields) {
        DebugLog(QStringLiteral("Inside TDBTableCollection::DeleteRelationship. The FKField list is NULL. Cannot "
                                "delete the relationship"));
        throw std::runtime_error("Unable to delete Foreign key. It is NULL");
    }
    TDBTableHolder *p = parent->GetHolder();
    // Only the entries of this relationship: the child column may also refer
    // to another parent.
    for (qsizetype i = c->fkFields->size() - 1; i >= 0; --i) {
        const TFKField *field = c->fkFields->at(i);
        if (field->fkFieldName == childColumn && field->fieldName == keyColumn && field->tableName == p->Name
            && field->tableOwner == p->Owner)
            delete c->fkFields->takeAt(i);
    }
    // The first whole line of this relationship.
    const QString wanted = FormatRelationshipLine(QString(), keyColumn, child->GetQualifiedName(), childColumn);
    // The text ends in CR LF, so the split leaves an empty last item, and the join restores the
    // final line end: "A", "B", "" without "A" becomes "B" and CR LF.
    QStringList lines = p->DependentTableLines.split(kLineEnd);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i) == wanted) {
            lines.removeAt(i);
            p->DependentTableLines = lines.join(kLineEnd);
            break;
        }
    }
}

QString TDBTableCollection::LocalRelationshipPath(const QString &name)
{
    return CacheFilePath(name, QStringLiteral(".lre"));
}

// A missing or unreadable file simply means no local relationships. Relationships are added to
// those present, so it does not clear anything first.
void TDBTableCollection::LoadLocalRelationships(const QString &name)
{
    QFile file(LocalRelationshipPath(name));
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    QString text = QString::fromUtf8(file.readAll());
    // Brings CR LF, lone CR and LF to one form, so a file edited with another tool still loads.
    text.replace(kLineEnd, QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty())
            continue;
        QString parentName, keyColumn, childName, childColumn;
        if (!ParseRelationshipLine(line, &parentName, &keyColumn, &childName, &childColumn))
            continue;
        TDBTable *parent = FindByQualifiedName(parentName);
        TDBTable *child = FindByQualifiedName(childName);
        // FindField may load the table's details from the database when its columns are absent, so
        // this can be slow. Both columns must exist, or a line left from an older table layout
        // would create a key on a missing column.
        TDBFields *key = parent ? parent->FindField(keyColumn, true) : nullptr;
        TDBFields *column = child ? child->FindField(childColumn, true) : nullptr;
        if (parent && child && key && column) {
            // The last argument marks the new entries as known to the model only, since they come
            // from this file and not from the database.
            AddRelationship(parent, child, keyColumn, childColumn, true);
        } else {
            DebugLog(QStringLiteral("Skipping a local relationship as either parent or child table is missing. ")
                     + line);
        }
    }
}

// Writes the lines of all tables in the form that LoadLocalRelationships reads. Without any
// relationship an empty file replaces the old one, so deleted relationships do not return at the
// next load.
bool TDBTableCollection::SaveLocalRelationships(const QString &name, QString *error) const
{
    QString out;
    for (const TDBTable *table : m_tables) {
        const TDBTableHolder *h = table->GetHolder();
        if (h->DependentTableLines.trimmed().isEmpty())
            continue;
        for (const QString &line : h->DependentTableLines.split(kLineEnd)) {
            if (line.trimmed().isEmpty())
                continue;
            QString parentName, keyColumn, childName, childColumn;
            if (!ParseRelationshipLine(line, &parentName, &keyColumn, &childName, &childColumn)) {
                DebugLog(QStringLiteral("Unable to parse a dependent string. ") + line);
                continue;
            }
            // Puts the parent's present qualified name in front: "ID = dbo.Items::OrderID" held by
            // dbo.Orders becomes "dbo.Orders::ID = dbo.Items::OrderID".
            out += FormatRelationshipLine(table->GetQualifiedName(), keyColumn, childName, childColumn) + kLineEnd;
        }
    }
    const QString path = LocalRelationshipPath(name);
    // QSaveFile does not create folders. If this fails, opening the file fails too and reports it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The content goes to a temporary file that takes the place of the old one only on commit(),
    // so a failed write leaves the previous relationships intact.
    QSaveFile file(path);
    QString failure;
    if (!file.open(QIODevice::WriteOnly))
        failure = file.errorString();
    else if (file.write(out.toUtf8()) < 0 || !file.commit())
        failure = file.errorString();
    if (failure.isEmpty())
        return true;
    const QString text = QStringLiteral("Unable to save the local relationships to ") + path + QStringLiteral(": ")
                         + failure;
    DebugLog(text);
    if (error)
        *error = text;
    return false;
}

// The true hands the holder over to the new table, so the caller must not free it.
void TDBTableCollection::AddListedHolder(TDirectDB *connection, TDBTableHolder *holder)
{
    Add(new TDBTable(connection, holder, true));
}

// ---- TDBProcCollection -------------------------------------------------------

TDBProcCollection::~TDBProcCollection()
{
    // Named with its class for the same reason as in the destructor of the table collection.
    TDBProcCollection::DeleteAll();
}

void TDBProcCollection::DeleteAll()
{
    for (TDBProcs *proc : m_procs)
        delete proc;
    m_procs.clear();
}

// Positions returned by Add are no longer valid after a removal, nor are pointers to the removed
// procedures. Without a plug-in nothing can be judged a system schema, so the list stays whole.
void TDBProcCollection::RemoveSystemProcedures(TDBPlugin *plugin)
{
    if (!plugin)
        return;
    for (qsizetype i = m_procs.size() - 1; i >= 0; --i) {
        if (plugin->IsSystemSchema(m_procs.at(i)->Owner))
            delete m_procs.takeAt(i);
    }
}

// Takes ownership, and duplicates are accepted; Find then returns the one added first.
int TDBProcCollection::Add(TDBProcs *proc)
{
    m_procs.append(proc);
    return static_cast<int>(m_procs.size() - 1);
}

TDBProcs *TDBProcCollection::Get(int index) const
{
    if (index < 0 || index >= m_procs.size())
        throw std::out_of_range("procedure index out of range");
    return m_procs.at(index);
}

// Both parts must match exactly, including letter case and any blanks in the owner, which the
// table lookup would ignore.
TDBProcs *TDBProcCollection::Find(const QString &owner, const QString &name) const
{
    for (TDBProcs *proc : m_procs) {
        if (proc->Name == name && proc->Owner == owner)
            return proc;
    }
    return nullptr;
}

TDBProcs *TDBProcCollection::FindByQualifiedName(const QString &text) const
{
    // Cut at the first dot: "dbo.a.b" asks for "a.b" of owner dbo. A text without a dot finds only
    // a procedure whose owner is empty.
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return Find(QString(), text);
    return Find(text.left(dot), text.mid(dot + 1));
}
