// The plug-in document tree: text rules, CDATA, references, attributes,
// comments, the declaration, processing instructions and the files that are
// refused (wrong end tag, cut short, missing).
#include "catalog/dbplugin.h"
#include "catalog/domdocument.h"

#include "boxes.h"
#include "plugintestsupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <QFile>
#include <unistd.h>

using namespace plugintest;

namespace {
// Returns null when the loader refuses the file, and only then fills in the error. Other
// exceptions are not caught here and fail the test.
std::unique_ptr<TDOMDocument> Load(const QString &xml, QString *error = nullptr)
{
    const QString path = WriteFile(testenv::NewFolder(), QStringLiteral("t.xml"), xml);
    auto doc = std::make_unique<TDOMDocument>();
    try {
        doc->LoadFromFile(path);
    } catch (const TDOMLoadError &e) {
        // Each call writes into a new folder, so the path is replaced by a fixed mark to let
        // messages be compared with constant text.
        if (error)
            *error = QString(e.text).replace(path, QStringLiteral("<path>"));
        return nullptr;
    }
    return doc;
}

TDOMNode *Root(TDOMDocument *doc)
{
    // With false only the direct children are searched, so "r" must be the root element itself.
    return TDBPlugin::FindElement(doc, QStringLiteral("r"), false);
}

QString Data(TDOMNode *node)
{
    // The cast is not checked: the caller must pass a text, CDATA or comment node.
    return static_cast<TDOMCharacterData *>(node)->data;
}
} // namespace

TEST(PluginDocument, TextIsTrimmedAndPackedCdataKeptAsWritten)
{
    auto doc = Load(QStringLiteral("<r><a>  x   y </a><b>\n   </b><c><![CDATA[ one\ntwo ]]></c>"
                                   "<d>t1<![CDATA[c]]>t2</d><e>&lt;b&gt;</e><f>a &amp; b &#65;c</f><g>&#32;x&#10;</g></r>"));
    ASSERT_TRUE(doc);
    TDOMNode *r = Root(doc.get());
    ASSERT_TRUE(r);
    // Blanks at the ends go away and a run of blanks inside becomes one.
    EXPECT_EQ(TDBPlugin::GetNodeText(r, QStringLiteral("a")), QStringLiteral("x y"));
    // Text made only of white space leaves no node at all, not even an empty one.
    EXPECT_FALSE(TDBPlugin::FindElement(r, QStringLiteral("b"), false)->hasChildNodes());
    TDOMNode *c = TDBPlugin::FindElement(r, QStringLiteral("c"), false)->GetFirstChild();
    EXPECT_EQ(c->nodeType, DOM_CDATA_SECTION_NODE);
    EXPECT_EQ(Data(c), QStringLiteral(" one\ntwo "));
    TDOMNode *d = TDBPlugin::FindElement(r, QStringLiteral("d"), false);
    // CDATA is not merged with the text around it, so "t1", "c" and "t2" stay three nodes in their
    // written order.
    ASSERT_EQ(d->childNodes.Count(), 3);
    EXPECT_EQ(d->childNodes.Item(0)->nodeType, DOM_TEXT_NODE);
    EXPECT_EQ(d->childNodes.Item(1)->nodeType, DOM_CDATA_SECTION_NODE);
    EXPECT_EQ(Data(d->childNodes.Item(2)), QStringLiteral("t2"));
    EXPECT_EQ(TDBPlugin::GetNodeText(r, QStringLiteral("e")), QStringLiteral("<b>"));
    // Text and references next to each other are one text part.
    TDOMNode *f = TDBPlugin::FindElement(r, QStringLiteral("f"), false);
    ASSERT_EQ(f->childNodes.Count(), 1);
    // &#65; is the letter A, so the parts "a ", "&", " b ", "A" and "c" join into one text.
    EXPECT_EQ(Data(f->GetFirstChild()), QStringLiteral("a & b Ac"));
    // References to white space count as white space.
    EXPECT_EQ(TDBPlugin::GetNodeText(r, QStringLiteral("g")), QStringLiteral("x"));
}

TEST(PluginDocument, AttributesCommentsDeclarationAndEmptyElements)
{
    auto doc = Load(QStringLiteral("<?xml  version='1.0'   encoding='UTF-8'?>\n<!--before--><r><e c=\"1\" b=\"2&amp;\tz\"/>"
                                   "<n/><!-- in --></r><!--after-->"));
    ASSERT_TRUE(doc);
    // The declaration is rebuilt and not copied: double quotes, one blank between the parts and
    // one before the closing mark.
    EXPECT_EQ(doc->declaration, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>"));
    // The three children are the two comments and the root; the declaration is held apart and is
    // not among them.
    ASSERT_EQ(doc->childNodes.Count(), 3);
    EXPECT_EQ(Data(doc->childNodes.Item(0)), QStringLiteral("<!--before-->"));
    EXPECT_EQ(Data(doc->childNodes.Item(2)), QStringLiteral("<!--after-->"));
    TDOMNode *r = Root(doc.get());
    ASSERT_EQ(r->childNodes.Count(), 3); // e and n are siblings, then the comment
    EXPECT_EQ(r->childNodes.Item(1)->nodeName, QStringLiteral("n"));
    EXPECT_EQ(Data(r->childNodes.Item(2)), QStringLiteral("<!-- in -->"));
    TDOMNamedNodeMap *map = r->GetFirstChild()->GetAttributes();
    ASSERT_EQ(map->getLength(), 2u);
    // Attributes keep their written order, so "c" comes before "b".
    EXPECT_EQ(map->item(0)->nodeName, QStringLiteral("c"));
    // The reference is decoded and the tab becomes a blank, as XML asks for attribute values.
    EXPECT_EQ(map->item(1)->nodeValue, QStringLiteral("2& z"));
    // A position past the end gives null and does not throw. The document node has no attribute
    // map, so its call below gives null too.
    EXPECT_EQ(map->item(2), nullptr);
    EXPECT_EQ(doc->GetAttributes(), nullptr);
}

TEST(PluginDocument, OnlyAWrittenDeclarationIsKept)
{
    auto doc = Load(QStringLiteral("<r><a>x</a></r>"));
    ASSERT_TRUE(doc);
    // No declaration is made up for a file that has none.
    EXPECT_EQ(doc->declaration, QString());
    doc = Load(QStringLiteral("<?xml version=\"1.0\" standalone=\"yes\"?><r/>"));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->declaration, QStringLiteral("<?xml version=\"1.0\" standalone=\"yes\" ?>"));
}

TEST(PluginDocument, AFileThatCannotBeReadIsAnEmptyDocument)
{
    // Root reads any file whatever its mode; a process's own memory file
    // exists and refuses to be read from its start.
    QString path = QStringLiteral("/proc/self/mem");
    if (geteuid() != 0) {
        path = WriteFile(testenv::NewFolder(), QStringLiteral("qsxlocked.xml"), QStringLiteral("<r/>"));
        // Taking away every permission keeps an ordinary user from opening the file although it
        // exists.
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
    }
    TDOMDocument doc;
    // A file that exists but cannot be read is no error and leaves the document empty, whereas a
    // missing file throws, as RefusedFiles shows.
    EXPECT_NO_THROW(doc.LoadFromFile(path));
    EXPECT_FALSE(doc.hasChildNodes());
    EXPECT_EQ(doc.declaration, QString());
    EXPECT_EQ(TDBPlugin::FindElement(&doc, QStringLiteral("r"), false), nullptr);
}

TEST(PluginDocument, TreeOperations)
{
    TDOMDocument doc;
    TDOMElement *e = doc.createElement(QStringLiteral("e"));
    doc.appendChild(e);
    TDOMAttr *first = doc.createAttribute(QStringLiteral("b"));
    first->SetNodeValue(QStringLiteral("1"));
    e->setAttributeNode(first);
    TDOMAttr *second = doc.createAttribute(QStringLiteral("b"));
    second->SetNodeValue(QStringLiteral("2"));
    // The map holds one attribute for each name, so the length stays 1 and only the value changes.
    e->setAttributeNode(second); // replaces the first in its place
    ASSERT_EQ(e->GetAttributes()->getLength(), 1u);
    EXPECT_EQ(e->GetAttributes()->item(0)->nodeValue, QStringLiteral("2"));
    EXPECT_EQ(e->parentNode, &doc);

    TDOMDocument other;
    // The append is refused, so the node stays with the test, and the unique_ptr frees it.
    std::unique_ptr<TDOMText> stranger(other.createTextNode(QStringLiteral("x")));
    try {
        e->appendChild(stranger.get());
        FAIL() << "a node of another document was appended";
    } catch (const TDOMException &ex) {
        // The codes are those of the DOM standard: 4 is the wrong document error, and 7 below
        // means that a change is not allowed.
        EXPECT_EQ(ex.code, 4);
        EXPECT_STREQ(ex.what(), "Wrong document error");
    }
    // This node belongs to the right document, so the read-only flag is the only reason left to
    // refuse it.
    std::unique_ptr<TDOMText> own(doc.createTextNode(QStringLiteral("y")));
    e->readOnly = true;
    try {
        e->appendChild(own.get());
        FAIL() << "a read-only node took a child";
    } catch (const TDOMException &ex) {
        EXPECT_EQ(ex.code, 7);
    }
}

TEST(PluginDocument, ProcessingInstructionIsLoggedWithoutABox)
{
    // Both recorders have to exist before the load, or they would miss what it reports.
    BoxRecorder boxes;
    LogCapture log;
    auto doc = Load(QStringLiteral("<?xml version=\"1.0\"?><r><?app do this?><a>x</a></r>"));
    ASSERT_TRUE(doc);
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Processing instruction <?app?>"))) << log.Text().toStdString();
    // The instruction leaves no node behind: "a" is the only child.
    EXPECT_EQ(Root(doc.get())->childNodes.Count(), 1);
}

TEST(PluginDocument, RefusedFiles)
{
    // Each message is only the beginning of the expected error, so a case can leave out wording
    // that it does not depend on.
    struct Case {
        const char *xml;
        const char *message;
    } cases[] = {
        {"<r><a>x</b></r>", "XML Parsing error in <path>. Invalid end tag. Expected a </a>, but found a </b>. This file "
                            "will not be loaded as plugin"},
        {"<r><a><c/><!-- </x> --><d>y</d></b></r>", "XML Parsing error in <path>. Invalid end tag. Expected a </a>, but "
                                                    "found a </b>."},
        {"<r><a>x</a><b>", "XML Parsing error in <path>. The file ends before the element <b> is closed. This file will "
                           "not be loaded as plugin"},
        {"<r><a b=\"1\" b=\"2\"/></r>", "XML Parsing error in <path>. "},
        {"", "XML Parsing error in <path>. "},
    };
    // In the second case the closed <c/> and the end tag inside the comment must not count, so the
    // open element is still "a" when </b> arrives.
    for (const Case &c : cases) {
        QString error;
        EXPECT_FALSE(Load(QString::fromUtf8(c.xml), &error)) << c.xml;
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.message))) << c.xml << " gave " << error.toStdString();
    }
    TDOMDocument doc;
    try {
        doc.LoadFromFile(QStringLiteral("/nonexistent/qsx.xml"));
        FAIL();
    } catch (const TDOMLoadError &e) {
        EXPECT_EQ(e.text, QStringLiteral("File /nonexistent/qsx.xml not found"));
    }
}

TEST(PluginDocument, CyrillicAliasSurvives)
{
    // The text is not ASCII, so it survives only if writing and reading use the same encoding.
    const QString alias = QStringLiteral("База данных");
    const QString path = WriteFile(testenv::NewFolder(), QStringLiteral("qsx_ru.xml"),
                                   MinimalPlugin(alias, QStringLiteral("Русская")));
    TDBPlugin plugin(path);
    EXPECT_TRUE(plugin.Validate()) << plugin.GetErrors().toStdString();
    EXPECT_EQ(plugin.GetAlias(), alias);
    EXPECT_EQ(plugin.GetDBName(), QStringLiteral("Русская"));
}

namespace {
// A well-formed document of `depth` nested elements <e>, on one line.
QString Nested(int depth)
{
    QString xml;
    // Each level takes 3 characters for its start tag and 4 for its end tag, which makes 7; the 16
    // leave room for the text in the middle.
    xml.reserve(depth * 7 + 16);
    for (int i = 0; i < depth; ++i)
        xml += QStringLiteral("<e>");
    xml += QStringLiteral("x");
    for (int i = 0; i < depth; ++i)
        xml += QStringLiteral("</e>");
    return xml;
}
} // namespace

TEST(PluginDocument, DepthIsRefusedBeyond256LevelsWithWhereItWasPassed)
{
    // 256 levels are read; the text sits at the bottom.
    auto doc = Load(Nested(256));
    ASSERT_TRUE(doc);
    const TDOMElement *deepest = nullptr;
    // The walk goes down by first children in a loop and stops at the text node, which has none.
    // deepest is then the last element passed.
    for (const TDOMNode *node = &*doc; node && node->hasChildNodes(); node = node->GetFirstChild())
        if (node->GetFirstChild()->IsElement())
            deepest = static_cast<const TDOMElement *>(node->GetFirstChild());
    ASSERT_TRUE(deepest);
    EXPECT_EQ(Data(deepest->GetFirstChild()), QStringLiteral("x"));

    // One more, the file a fuzzer found (deep enough to overflow the stack of
    // any walk with a call per level) and one cut short while too deep:
    // refused where the limit is passed, with its line and column.
    const QString refused = QStringLiteral(
        "XML Parsing error in <path>. Elements are nested more than 256 levels deep (line 1, column 771); at most 256 "
        "levels are read. This file will not be loaded as plugin");
    // The last document is cut after its 900 characters of start tags and 10 more, so it also ends
    // with elements open. All three pass the limit at the same place, so one message fits them
    // all, and the depth is reported before the missing end tags.
    for (const QString &xml : {Nested(257), Nested(110000), Nested(300).left(300 * 3 + 10)}) {
        QString error;
        EXPECT_FALSE(Load(xml, &error)) << xml.size();
        EXPECT_EQ(error, refused) << xml.size();
    }
}

TEST(PluginDocument, ATreeOfAnyDepthIsSearchedAndDestroyed)
{
    // Trees built in code are not bound by the reader's limit.
    auto doc = std::make_unique<TDOMDocument>();
    TDOMNode *parent = doc.get();
    constexpr int kDepth = 200000;
    for (int i = 0; i < kDepth; ++i) {
        TDOMElement *e = doc->createElement(i == kDepth - 1 ? QStringLiteral("bottom") : QStringLiteral("e"));
        parent->appendChild(e);
        // Every thousandth element gets a comment as its first child, ahead of the next element,
        // so a search has to step past siblings that are not elements.
        if (i % 1000 == 0)
            e->appendChild(doc->createComment(QStringLiteral("side")));
        parent = e;
    }
    const TDOMElement *bottom = TDBPlugin::FindElement(doc.get(), QStringLiteral("bottom"), true);
    ASSERT_TRUE(bottom);
    // parent has moved down to the last element made, which is the one named "bottom".
    EXPECT_EQ(bottom, parent);
    // "bottom" lies far below the document's direct children, so a search without depth must not
    // find it. The search for a missing name below has to walk the whole tree and come back up.
    EXPECT_EQ(TDBPlugin::FindElement(doc.get(), QStringLiteral("bottom"), false), nullptr);
    EXPECT_EQ(TDBPlugin::FindElement(doc.get(), QStringLiteral("missing"), true), nullptr);
    doc.reset(); // no call per level: the stack holds
}

TEST(PluginDocument, FindElementKeepsDocumentOrder)
{
    auto doc = Load(QStringLiteral("<r><a><b id=\"1\"/></a><b id=\"2\"/><c><d><b id=\"3\"/></d></c></r>"));
    ASSERT_TRUE(doc);
    const TDOMNode *root = Root(doc.get());
    // A deep search goes down into each child before it moves to the next, so the "b" inside "a"
    // (id 1) is found before the direct child with id 2.
    const TDOMElement *first = TDBPlugin::FindElement(root, QStringLiteral("b"), true);
    ASSERT_TRUE(first);
    EXPECT_EQ(TDBPlugin::GetAttributeText(first, QStringLiteral("id")), QStringLiteral("1"));
    // Without depth the "b" inside "a" is passed over, and the direct child with id 2 is the first
    // match.
    const TDOMElement *child = TDBPlugin::FindElement(root, QStringLiteral("b"), false);
    ASSERT_TRUE(child);
    EXPECT_EQ(TDBPlugin::GetAttributeText(child, QStringLiteral("id")), QStringLiteral("2"));
    const TDOMElement *d = TDBPlugin::FindElement(root, QStringLiteral("d"), true);
    ASSERT_TRUE(d);
    // A search starts at the given node and stays below it, so from "d" only id 3 can be found
    // although two others come earlier in the document.
    EXPECT_EQ(TDBPlugin::GetAttributeText(TDBPlugin::FindElement(d, QStringLiteral("b"), true), QStringLiteral("id")),
              QStringLiteral("3"));
}
