#pragma once
#include <QKeySequence>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The menu shortcuts file "Shortcuts.dat" and the rules that place its lines
// on a menu. The menu is seen as a tree of TShortcutNode (built from the live
// menu bar by the window code, written back to it afterwards), so the rules
// need no widget.
//
// A line is the menu path of a command, each sub-menu's cleaned caption
// followed by "|", then the command's cleaned caption, "=" and the shortcut
// in QKeySequence::PortableText ("Ctrl+J", "Shift+Del", "F3").

struct TShortcutNode {
    QString caption;           // raw caption, with its "&"
    QKeySequence shortcut;
    bool visible = true;
    bool subMenu = false;      // a sub-menu (never holds a shortcut of its own)
    void *item = nullptr;      // the menu item this node stands for (not owned)
    TShortcutNode *parent = nullptr;
    std::vector<std::unique_ptr<TShortcutNode>> children;

    TShortcutNode *AddChild(const QString &caption, bool subMenu);
};

// The caption with every "&" and "." removed (blanks stay).
QString CleanMenuCaption(const QString &caption);

// Every shortcut of the tree removed.
void ClearShortcuts(TShortcutNode &root);
// Places one line on the tree from `root`, as the file format says; lines
// that name no command, or carry an empty name or shortcut, are ignored.
void ApplyShortcutLine(const QString &line, TShortcutNode &root);
// The file's text applied to a tree: every shortcut removed first, then each
// line placed. A shortcut that two commands would share stays with the first
// in menu order (an ambiguous key would fire neither). Returns the number of
// shortcuts so taken away.
int ApplyShortcutText(const QString &text, TShortcutNode &root);
// The lines of the file, in menu order, depth first: every command (not
// sub-menu) that has a shortcut, visible or not.
QStringList ShortcutLines(const TShortcutNode &root);

// The first node in menu order (a node before its children) whose shortcut is
// `key`; null when none, or when `key` is empty.
TShortcutNode *FindShortcutHolder(TShortcutNode &root, const QKeySequence &key, const TShortcutNode *except = nullptr);
// How the holder of a shortcut is named in the conflict message: the parent's
// raw caption, "/" and its own, or its own alone at the top.
QString ShortcutHolderText(const TShortcutNode &node);

// The shortcut typed in the manager: `key` a Qt key code, `modifiers` the
// keyboard modifiers. A to Z and F1 to F12 (with any of Alt, Ctrl, Shift)
// give the portable text; Delete gives "" with `clears` set; any other key
// gives a null QString.
QString TypedShortcutText(int key, Qt::KeyboardModifiers modifiers, bool *clears);

// Reads "Shortcuts.dat" into `text`; false when it does not exist or cannot
// be read (then `error` says why, empty for a missing file).
bool ReadShortcutFile(const QString &path, QString *text, QString *error);
// Writes the lines (CR LF) in place of the file, through a temporary file: on
// failure the old file stays and `error` says why.
bool WriteShortcutFile(const QString &path, const QStringList &lines, QString *error);
