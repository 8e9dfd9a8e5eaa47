#include "design/relationline.h"

#include "app/debuglog.h"
#include "catalog/dbtable.h"
#include "dbaccess/catalogrecords.h"
#include "design/tablerect.h"

#include <stdexcept>

TRelationLineCollection::TRelationLineCollection(TTableRect *parent, TTableRect *child) : m_parent(parent), m_child(child)
{
    TDBTable *pt = parent ? parent->GetTable() : nullptr;
    TDBTable *ct = child ? child->GetTable() : nullptr;
    if (pt && ct && pt->holder->pkFields && ct->holder->fkFields) {
        for (TPKField *k : *pt->holder->pkFields) {
            for (TFKField *f : *ct->holder->fkFields) {
                if (f->fieldName != k->fieldName || f->tableName != pt->GetName())
                    continue;
                bool duplicate = false;
                for (const TRelationLineCollection *r : parent->GetRelations()) {
                    if (r->m_key && r->m_foreignKey && r->m_key->fieldName == k->fieldName
                        && r->m_parent->GetTable()->GetQualifiedName() == pt->GetQualifiedName()
                        && r->m_foreignKey->fkFieldName == f->fkFieldName
                        && r->m_child->GetTable()->GetQualifiedName() == ct->GetQualifiedName()) {
                        DebugLog(QStringLiteral("Existing relation ParentTable.TableName = ")
                                 + r->m_parent->GetTable()->GetQualifiedName() + QStringLiteral("-") + r->m_key->fieldName);
                        DebugLog(QStringLiteral("Candidate relation ParentTable.TableName = ") + pt->GetQualifiedName()
                                 + QStringLiteral("-") + k->fieldName);
                        DebugLog(QStringLiteral("Existing relation ChildTable.TableName = ")
                                 + r->m_child->GetTable()->GetQualifiedName() + QStringLiteral("-")
                                 + r->m_foreignKey->fkFieldName);
                        DebugLog(QStringLiteral("Candidate relation ChildTable.TableName = ") + ct->GetQualifiedName()
                                 + QStringLiteral("-") + f->fkFieldName);
                        duplicate = true;
                        break;
                    }
                }
                if (duplicate)
                    continue;
                m_key = k;
                m_foreignKey = f;
                break;
            }
        }
    }
    if (!m_key) {
        DebugLog(QStringLiteral("Parent Field is NULL"));
        throw std::runtime_error("Parent field is NULL");
    }
    parent->AddRelation(this);
    child->AddRelation(this);
}

bool TRelationLineCollection::IsLocal() const
{
    return (m_key && m_key->onlyInModel) || (m_foreignKey && m_foreignKey->onlyInModel);
}

QString TRelationLineCollection::Label() const
{
    return (m_key ? m_key->fieldName : QString()) + QStringLiteral(" = ")
           + (m_foreignKey ? m_foreignKey->fkFieldName : QString());
}

int TRelationLineCollection::Route()
{
    const QPoint p = m_parent->AssignConnectionPoint(this, m_child->GetCenter());
    const QPoint c = m_child->AssignConnectionPoint(this, m_parent->GetCenter());
    for (TRelationLine &line : m_lines)
        line.Visible = false;
    if (p.x() == c.x() || p.y() == c.y()) {
        m_lines[0].SetPoints(p.x(), p.y(), c.x(), c.y());
        return 1;
    }
    const int mx = (c.x() - p.x()) / 2 + p.x();
    const int my = (c.y() - p.y()) / 2 + p.y();
    if (p.x() == m_parent->left || p.x() == m_parent->right) {
        m_lines[0].SetPoints(p.x(), p.y(), mx, p.y());
        m_lines[1].SetPoints(mx, p.y(), mx, c.y());
        m_lines[2].SetPoints(mx, c.y(), c.x(), c.y());
    } else {
        m_lines[0].SetPoints(p.x(), p.y(), p.x(), my);
        m_lines[1].SetPoints(p.x(), my, c.x(), my);
        m_lines[2].SetPoints(c.x(), my, c.x(), c.y());
    }
    return 3;
}

bool TRelationLineCollection::HitTest(int x, int y) const
{
    for (const TRelationLine &line : m_lines) {
        // Segments the route does not use keep old points: they hit nothing.
        if (!line.Visible)
            continue;
        QPoint a = line.StartPoint, b = line.EndPoint;
        if (a.x() > b.x() || a.y() > b.y())
            std::swap(a, b);
        if (a.x() - 25 < x && x < b.x() + 25 && a.y() - 25 < y && y < b.y() + 25)
            return true;
    }
    return false;
}
