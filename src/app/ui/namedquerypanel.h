#pragma once
#include <QListWidget>
#include <QStringList>
#include <QStyledItemDelegate>

#include <functional>

class TMainForm;

// The drag format of a named-query list entry: the file name with ".nsql".
inline constexpr char kNamedQueryMimeType[] = "application/x-tabrix-named-query";

// What the main window's named-query panel needs of the named-query store and
// of the query windows; the query layer installs them at start-up. Without
// them the panel stays hidden and its commands do nothing.
struct NamedQueryPanelCalls {
    std::function<bool()> hasNamedQueries;
    // The files of the store, with their extension, in the folder's order.
    std::function<QStringList()> list;
    std::function<void(const QString &fileName)> remove;
    std::function<void(TMainForm *form, const QString &fileName)> open;
    std::function<void(TMainForm *form, const QString &fileName)> runToClipboard;
};
void SetNamedQueryPanelCalls(NamedQueryPanelCalls calls);
const NamedQueryPanelCalls &GetNamedQueryPanelCalls();

// The entry's name as shown: the file name without its last five characters.
QString NamedQueryDisplayName(const QString &fileName);

// The list of named queries: entries drag as their file name.
class TNamedQueryList : public QListWidget
{
public:
    explicit TNamedQueryList(QWidget *parent = nullptr);

protected:
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QList<QListWidgetItem *> &items) const override;
};

// Draws an entry as its picture and its name without ".nsql".
class TNamedQueryItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
