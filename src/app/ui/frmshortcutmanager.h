#pragma once
#include "app/shortcutfile.h"

#include <QDialog>
#include <QStringList>

class QAction;
class QCheckBox;
class QLabel;
class QMenuBar;
class QTreeWidget;
class QTreeWidgetItem;

// The menu bar as a shortcut tree: each node's item is its QAction. Hidden
// commands (actions owned by a menu but not shown in it) follow the menu's
// shown entries.
std::unique_ptr<TShortcutNode> MenuShortcutTree(QMenuBar *bar);

// Reads "Shortcuts.dat" onto the menu bar: every shortcut is removed, then the
// file's are placed. A missing file changes nothing; an unreadable one is
// reported and changes nothing.
void LoadShortcuts(const QString &fileName, QMenuBar *bar);
// Writes the menu's shortcuts to the file; a failure is shown and the old
// file stays. Returns true when written.
bool SaveShortcuts(const QString &fileName, QMenuBar *bar);

// "Customize Shortcuts": a tree of the menu in which typing a key gives the
// selected command its shortcut. Edits the live menu.
class TfrmShortcutManager : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmShortcutManager(QWidget *owner = nullptr);

    // Fills the tree from `bar`, leaving out invisible entries, separators and
    // those whose caption is in `exclusions` (letter case ignored); shows the
    // dialog modally.
    void ShowForMenu(QMenuBar *bar, const QStringList &exclusions);
    // The same without showing (the caller shows it).
    void FillForMenu(QMenuBar *bar, const QStringList &exclusions);

    QTreeWidget *trvMain = nullptr;
    QLabel *lblShortCut = nullptr;
    QCheckBox *chkOverwrite = nullptr;
    QLabel *lblWarning = nullptr;
    QLabel *lblWarningLabel = nullptr;
    QLabel *lblWarningLabel2 = nullptr;

    // A key typed on the tree (the key-up of the tree).
    void TypeKey(int key, Qt::KeyboardModifiers modifiers);
    void Button1Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillTree(TShortcutNode &node, QTreeWidgetItem *parent, const QStringList &exclusions);
    TShortcutNode *nodeOf(QTreeWidgetItem *item) const;
    bool CheckShortcutConflict(const QString &text);
    void ApplyPending();
    void HideWarning();
    void syncToMenu();

    QMenuBar *m_bar = nullptr;
    std::unique_ptr<TShortcutNode> m_tree;
    TShortcutNode *m_current = nullptr;
};

// The menu command: the dialog over the main menu, then the file saved.
void CustomizeShortcuts(QWidget *mainWindow, QMenuBar *bar);
