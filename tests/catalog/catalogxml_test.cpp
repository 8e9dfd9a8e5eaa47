// The catalog cache's "table" and "procedure" elements: written, saved,
// loaded by a new adapter and read back.
#include "catalogfilessupport.h"
#include "app/xmladapter.h"

#include <QFile>
#include <QTemporaryDir>

namespace {
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A table with every stored member set and the index list absent.
void FillTable(TDBTableHolder *h)
{
    // "&" here and the angle brackets in the remarks have to be escaped in the file and come back
    // as plain characters.
    h->Name = QStringLiteral("orders & more");
    h->Owner = QStringLiteral("sales");
    h->Remarks = QStringLiteral("<remarks>");
    h->PrimaryKeys = QStringLiteral("a, b");
    h->ForeignKeys = QStringLiteral("c (sales.cust.id)");
    h->DependentTables = QString();
    // The XML standard has a reader turn a plain CR LF into LF, so this value comes back equal
    // only if the CR is written in a form that survives.
    h->DependentTableLines = QStringLiteral("a = x::y\r\n");
    h->Incomplete = false;
    h->PrintIt = true;
    // The negative numbers here and in the column check that the sign is kept.
    h->Type = -1;
    h->TypeName = QStringLiteral("TABLE");
    auto *f = new TDBFields;
    f->Name = QStringLiteral("a");
    f->TypeName = QStringLiteral("numeric");
    f->fSize = 10;
    f->SQLType = -9;
    f->CType = -8;
    f->cbPrecision = 10;
    f->ibScale = 2;
    f->nullable = true;
    f->isLongData = false;
    f->cbFetched = 4;
    f->oridinalPos = 3;
    f->onlyInModel = true;
    f->autoInc = true;
    // The default value is set although it is not stored; the test expects it to come back empty.
    f->defaultValue = QStringLiteral("'lost'");
    h->fields = new QList<TDBFields *>{f};
    // The flag is false in this key entry and true in the foreign key below.
    h->pkFields = new QList<TPKField *>{new TPKField{QStringLiteral("a"), QStringLiteral("pk"), 1, 0, false}};
    h->fkFields = new QList<TFKField *>{
        new TFKField{QStringLiteral("sales"), QStringLiteral("cust"), QStringLiteral("id"), QStringLiteral("c"), true}};
    // The trigger list is filled too, but it is not part of the file and reads back as null.
    h->triggers = new QList<TTrigger *>{new TTrigger{QStringLiteral("t"), QStringLiteral("I"), QString()}};
}

void FillProc(TDBProcs *p)
{
    p->Name = QStringLiteral("add_one");
    p->Owner = QStringLiteral("alpha");
    p->PrintIt = true;
    // Two values here do not come back as they are: 2 for nullable returns as 1, and the value "v"
    // returns empty.
    p->fields = new QList<TDBProcFields *>{
        new TDBProcFields{QStringLiteral("x"), QStringLiteral("int4"), 10, 1, 4, 0, 2, QStringLiteral("v")}};
}

// Writes the table and procedure into "catalog"/"tables" and "procedures",
// saves, and loads the file with a new adapter.
struct SavedCatalog {
    // The folder is deleted with this object, so the path is good only while the object lives.
    // That is why folder, path and loaded adapter are kept together.
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<TXMLAdapter> loaded;
    // Can be called only after Save, because loaded is null until then.
    QDomElement Container(const char *name) const
    {
        return TXMLAdapter::FindChildElement(loaded->Document().documentElement(), QLatin1String(name), 1);
    }
};

// The result goes into the saved argument because a function that uses ASSERT macros must return
// void. A failed ASSERT leaves only this function, not the test that called it.
void Save(SavedCatalog &saved, const QList<const TDBTable *> &tables, const QList<const TDBProcs *> &procs)
{
    saved.path = saved.dir.filePath(QStringLiteral("test.catalog"));
    TXMLAdapter xml(nullptr);
    const QDomElement root = xml.CreateRoot(QStringLiteral("catalog"), QStringLiteral("utf-8"));
    // The indents are part of the tree and are added in document order: before each container at
    // depth 1, and at depth 0 before the root's end tag. The test compares the file byte for byte,
    // so a moved or missing call changes the result.
    xml.AddIndent(root, 1);
    const QDomElement tablesElement = xml.AddTextElement(root, QStringLiteral("tables"), QString());
    for (const TDBTable *table : tables)
        EXPECT_TRUE(table->WriteXml(xml, tablesElement));
    xml.AddIndent(tablesElement, 1);
    xml.AddIndent(root, 1);
    const QDomElement procsElement = xml.AddTextElement(root, QStringLiteral("procedures"), QString());
    for (const TDBProcs *proc : procs)
        EXPECT_TRUE(proc->WriteXml(xml, procsElement));
    xml.AddIndent(procsElement, 1);
    xml.AddIndent(root, 0);
    ASSERT_TRUE(xml.SaveToFile(saved.path)) << xml.GetErrorText().toStdString();
    // A new adapter reads the file, so nothing can be taken from the tree that was just built in
    // memory.
    saved.loaded = std::make_unique<TXMLAdapter>(nullptr, saved.path);
    ASSERT_TRUE(saved.loaded->IsActive()) << saved.loaded->GetErrorText().toStdString();
}

QDomElement FirstChild(const QDomElement &container, const char *name)
{
    return TXMLAdapter::FindChildElement(container, QLatin1String(name), 1);
}
} // namespace

TEST(CatalogXml, TableAndProcedureMatchTheGoldenDocumentAndReadBack)
{
    TDBTable table(nullptr);
    FillTable(table.holder);
    TDBProcs proc;
    FillProc(&proc);
    SavedCatalog saved;
    Save(saved, {&table}, {&proc});
    const QByteArray golden = ReadAll(QStringLiteral(TABRIX_TEST_SOURCE_DIR "/tests/catalog/golden/catalog.xml"));
    // The comparison covers element order, indentation, escapes and line ends, so a change to any
    // of them needs a matching change in the golden file.
    EXPECT_EQ(ReadAll(saved.path), golden);

    TDBTable back(nullptr);
    ASSERT_TRUE(back.ReadXml(*saved.loaded, FirstChild(saved.Container("tables"), "table")));
    const TDBTableHolder *h = back.holder, *o = table.holder;
    // The ties compare all the listed members in one check. A new stored member has to be added to
    // both sides, or its loss would go unnoticed.
    EXPECT_EQ(std::tie(h->Name, h->Owner, h->Remarks, h->PrimaryKeys, h->ForeignKeys, h->DependentTables,
                       h->DependentTableLines, h->Incomplete, h->PrintIt, h->Type, h->TypeName),
              std::tie(o->Name, o->Owner, o->Remarks, o->PrimaryKeys, o->ForeignKeys, o->DependentTables,
                       o->DependentTableLines, o->Incomplete, o->PrintIt, o->Type, o->TypeName));
    ASSERT_NE(h->fields, nullptr);
    ASSERT_EQ(h->fields->size(), 1);
    const TDBFields *x = o->fields->at(0), *y = h->fields->at(0);
    EXPECT_EQ(std::tie(x->Name, x->TypeName, x->fSize, x->SQLType, x->CType, x->cbPrecision, x->ibScale, x->nullable,
                       x->isLongData, x->cbFetched, x->oridinalPos, x->onlyInModel, x->autoInc),
              std::tie(y->Name, y->TypeName, y->fSize, y->SQLType, y->CType, y->cbPrecision, y->ibScale, y->nullable,
                       y->isLongData, y->cbFetched, y->oridinalPos, y->onlyInModel, y->autoInc));
    EXPECT_EQ(y->defaultValue, QString()); // not stored
    EXPECT_EQ(h->indexes, nullptr);        // absent stays absent despite the indentation
    ASSERT_NE(h->pkFields, nullptr);
    EXPECT_EQ(h->pkFields->at(0)->pkName, QStringLiteral("pk"));
    EXPECT_EQ(h->pkFields->at(0)->fieldNumInTable, 0);
    ASSERT_NE(h->fkFields, nullptr);
    EXPECT_EQ(h->fkFields->at(0)->tableName, QStringLiteral("cust"));
    EXPECT_TRUE(h->fkFields->at(0)->onlyInModel);
    // FillTable set one trigger, so null here shows that triggers are not carried over by the
    // file.
    EXPECT_EQ(h->triggers, nullptr);

    TDBProcs procBack;
    ASSERT_TRUE(procBack.ReadXml(*saved.loaded, FirstChild(saved.Container("procedures"), "procedure")));
    EXPECT_EQ(procBack.Name, QStringLiteral("add_one"));
    EXPECT_EQ(procBack.Owner, QStringLiteral("alpha"));
    EXPECT_TRUE(procBack.PrintIt);
    ASSERT_NE(procBack.fields, nullptr);
    ASSERT_EQ(procBack.fields->size(), 1);
    const TDBProcFields *p = procBack.fields->at(0);
    // nullable and value are left out of this comparison because they change on the way; they are
    // checked on their own below.
    EXPECT_EQ(std::tie(p->Name, p->TypeName, p->fSize, p->ColType, p->SQLType, p->ibScale),
              std::tie(proc.fields->at(0)->Name, proc.fields->at(0)->TypeName, proc.fields->at(0)->fSize,
                       proc.fields->at(0)->ColType, proc.fields->at(0)->SQLType, proc.fields->at(0)->ibScale));
    EXPECT_EQ(p->nullable, 1); // 2 written as "true"
    EXPECT_EQ(p->value, QString());

    // A procedure without parameters reads back with its list absent.
    TDBProcs empty;
    empty.Name = QStringLiteral("none");
    empty.fields = new QList<TDBProcFields *>;
    SavedCatalog second;
    Save(second, {}, {&empty});
    TDBProcs emptyBack;
    // The list exists before the read, so null afterwards shows that the read clears what was
    // there and does not just skip a missing list.
    emptyBack.fields = new QList<TDBProcFields *>;
    emptyBack.ReadXml(*second.loaded, FirstChild(second.Container("procedures"), "procedure"));
    EXPECT_EQ(emptyBack.fields, nullptr);
}

TEST(CatalogXml, ValueFormsAndForeignEntries)
{
    struct Case {
        const char *incomplete;
        const char *type;
        bool incompleteRead;
        int typeRead;
    };
    // Only the exact text "true" gives true: capitals, "1" and a trailing blank all give false.
    // Text that is no number, or none at all, gives kind 0. For 300 the result is 300 - 256 = 44,
    // while -1 keeps its sign.
    const Case cases[] = {
        {"TRUE", "-1", false, -1}, {"1", "x", false, 0}, {"true", "", true, 0}, {"", "7", false, 7},
        {"true ", "300", false, 44}, // the kind keeps its low 8 bits
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.incomplete);
        TXMLAdapter xml(nullptr);
        const QDomElement root = xml.CreateRoot(QStringLiteral("catalog"), QStringLiteral("utf-8"));
        const QDomElement table = xml.AddTextElement(root, QStringLiteral("table"), QString());
        xml.AddTextElement(table, QStringLiteral("Name"), QStringLiteral("t"));
        xml.AddTextElement(table, QStringLiteral("Incomplete"), QLatin1String(c.incomplete));
        xml.AddTextElement(table, QStringLiteral("Type"), QLatin1String(c.type));
        const QDomElement fields = xml.AddTextElement(table, QStringLiteral("fields"), QString());
        // An entry named "Field" is not taken for a column, yet it gives the container content.
        // That separates a list that is present but empty from one that is absent.
        const QDomElement other = xml.AddTextElement(fields, QStringLiteral("Field"), QString());
        xml.AddTextElement(other, QStringLiteral("Name"), QStringLiteral("ignored"));
        TDBTable read(nullptr);
        // The member starts as the opposite of what is expected, so a read that does not set it
        // fails the check.
        read.holder->Incomplete = !c.incompleteRead;
        ASSERT_TRUE(read.ReadXml(xml, table));
        EXPECT_EQ(read.holder->Incomplete, c.incompleteRead);
        EXPECT_EQ(read.holder->Type, c.typeRead);
        EXPECT_EQ(read.holder->Name, QStringLiteral("t"));
        ASSERT_NE(read.holder->fields, nullptr); // the container has content: present, no columns
        EXPECT_TRUE(read.holder->fields->isEmpty());
        EXPECT_EQ(read.holder->indexes, nullptr);
    }
}

TEST_F(PostgresCatalogFiles, ChildAndProcedureRoundTrip)
{
    TDBTable *child = Table("alpha.child");
    ASSERT_NE(child, nullptr);
    // The details have to be loaded before the table is written, since the checks below compare
    // the columns, indexes and keys that come from them.
    ASSERT_TRUE(child->LoadDetails(nullptr, false));
    TDBProcs proc;
    proc.Owner = QStringLiteral("alpha");
    proc.Name = QStringLiteral("add_one");
    proc.fields = new QList<TDBProcFields *>{
        new TDBProcFields{QStringLiteral("x"), QStringLiteral("int4"), 10, 1, 4, 0, 1, QString()}};
    SavedCatalog saved;
    Save(saved, {child}, {&proc});
    TDBTable back(nullptr);
    back.ReadXml(*saved.loaded, FirstChild(saved.Container("tables"), "table"));
    EXPECT_EQ(FieldNames(back.holder), FieldNames(child->holder));
    ASSERT_NE(back.holder->indexes, nullptr);
    EXPECT_EQ(back.holder->indexes->size(), child->holder->indexes->size());
    // The relationship to parent has two columns, pa and pb, and each has an entry of its own.
    EXPECT_EQ(back.holder->fkFields->size(), 2);
    EXPECT_EQ(back.holder->PrimaryKeys, child->holder->PrimaryKeys);
    // These are the 10 and the 2 of numeric(10, 2), taken from PostgreSQL and carried through the
    // file.
    EXPECT_EQ(FieldNamed(back.holder, QStringLiteral("amount"))->cbPrecision, 10);
    EXPECT_EQ(FieldNamed(back.holder, QStringLiteral("amount"))->ibScale, 2);
}
