#pragma once
#include <QList>
#include <QString>

class TDOMElement;

// A catalog node that a plug-in adds under the catalog root: its caption, the
// query that lists its content (bound to the schema and object of the call
// that built it) and how its rows are shown. A first-level node may have one
// second-level node, whose query lists the details of a row of the first.
class TExtendedNode
{
public:
    enum QueryKind { PlainQuery = 1, StoredProcCall = 2 };
    // displayType: "Tabrix_TreeView" 0, "Tabrix_ListView" 1,
    // "Tabrix_GridView" 2, "Tabrix_TextView" 3, any other text 4.
    static int DisplayTypeCode(const QString &name);

    TExtendedNode() = default;
    ~TExtendedNode(); // deletes the children, last first
    TExtendedNode(const TExtendedNode &) = delete;
    TExtendedNode &operator=(const TExtendedNode &) = delete;

    int level = 0;
    QString name;
    QString sql;
    int queryKind = PlainQuery;
    int displayType = 4;
    TExtendedNode *parent = nullptr;
    QList<TExtendedNode *> children; // owned
    bool hasChildren = false;
    bool useInDBDiff = false;
    // The first-level node's element in the plug-in's document (not owned);
    // null for second-level nodes.
    const TDOMElement *element = nullptr;
};
