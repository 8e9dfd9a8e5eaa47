// The catalog tree's model: folders known by kind, lookups and categories.
#include "browser/catalogfill.h"
#include "browser/catalogtreemodel.h"

#include <gtest/gtest.h>

namespace {
using Kind = TCatalogNodeKind;

TCatalogNodeSpec TableSpec(const QString &owner, const QString &name)
{
    return {owner.isEmpty() ? name : owner + QLatin1Char('.') + name, Kind::Table, 5, owner, name,
            {{QStringLiteral("Fields"), Kind::Fields, 55, owner, name, {}},
             {QStringLiteral("Indices"), Kind::Indices, 32, owner, name, {}}}};
}
} // namespace

TEST(CatalogTreeModel, FoldersAreKnownByKindNotByText)
{
    TCatalogTreeModel model;
    model.AddNodes(model.Root(), CatalogFill::FirstLevelFolders());
    TCatalogNode *tables = model.RootChild(Kind::TablesFolder);
    ASSERT_TRUE(tables);
    // A table named "Tables" and one named "Matview" are tables, not folders.
    model.AddNodes(tables, {TableSpec({}, QStringLiteral("Tables")), TableSpec({}, QStringLiteral("Matview"))});
    EXPECT_EQ(model.RootChild(Kind::TablesFolder), tables);
    TCatalogNode *named = tables->Child(0);
    EXPECT_EQ(named->kind, Kind::Table);
    EXPECT_EQ(named->Level(), 2);
    EXPECT_EQ(CatalogFill::NodeCategory(named), 1);
    EXPECT_EQ(CatalogFill::NodeCategory(tables), 0);
    TCatalogNode *index = model.AddNode(named->ChildByKind(Kind::Indices), {QStringLiteral("ix"), Kind::Index, 56, {}, {}, {}});
    EXPECT_EQ(index->Level(), 4);
    EXPECT_EQ(CatalogFill::NodeCategory(index), 7);
    EXPECT_EQ(index->AncestorAt(2), named);
    EXPECT_EQ(index->AncestorAt(1), tables);

    // Extended type folders go before "Supported Data Types".
    TCatalogNode *types = model.RootChild(Kind::DataTypesFolder);
    TCatalogNode *mat = model.AddNode(model.Root(), {QStringLiteral("Matview"), Kind::ExtendedTypeFolder, 51, {}, {}, {}},
                                      types->Row());
    model.AddPlaceholder(mat);
    QStringList order;
    for (int i = 0; i < model.Root()->ChildCount(); ++i)
        order << model.Root()->Child(i)->text;
    EXPECT_EQ(order, (QStringList{"Tables", "System Tables", "Views", "Procedures", "Matview", "Supported Data Types"}));
    EXPECT_TRUE(mat->HasPlaceholder());
    // Text search walks the tree in order: the table "Matview" comes first.
    EXPECT_EQ(model.FindByText(QStringLiteral("Matview")), tables->Child(1));
    EXPECT_EQ(CatalogFill::NodeCategory(tables->Child(1)), 1);
}

TEST(CatalogTreeModel, ItemsAnswerOwnerNameAndKindAndFoldersFillInOneInsertion)
{
    TCatalogTreeModel model;
    model.AddNodes(model.Root(), CatalogFill::FirstLevelFolders());
    TCatalogNode *tables = model.RootChild(Kind::TablesFolder);
    int inserts = 0;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
    QList<TCatalogNodeSpec> specs;
    for (int i = 0; i < 1000; ++i)
        specs << TableSpec(QStringLiteral("sales.dept"), QStringLiteral("t%1").arg(i));
    model.AddNodes(tables, specs);
    EXPECT_EQ(inserts, 1);
    const QModelIndex first = model.index(0, 0, model.IndexOf(tables));
    EXPECT_EQ(first.data().toString(), QStringLiteral("sales.dept.t0"));
    EXPECT_EQ(first.data(TCatalogTreeModel::OwnerRole).toString(), QStringLiteral("sales.dept"));
    EXPECT_EQ(first.data(TCatalogTreeModel::NameRole).toString(), QStringLiteral("t0"));
    EXPECT_EQ(first.data(TCatalogTreeModel::KindRole).toInt(), static_cast<int>(Kind::Table));
    EXPECT_EQ(model.rowCount(first), 2);
    EXPECT_EQ(model.parent(first), model.IndexOf(tables));
    model.ClearChildren(tables);
    EXPECT_EQ(model.rowCount(model.IndexOf(tables)), 0);
}
