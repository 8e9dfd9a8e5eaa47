/*
 * Reads the menu bar into a tree of TShortcutNode, lets shortcuts be changed in that tree and
 * writes them back to the actions. Each node below the root points to its QAction, so a tree is
 * good only while those actions live. LoadShortcuts and SaveShortcuts connect the tree with a
 * file, and the dialog edits its own tree in m_tree. A typed key waits in lblShortCut until
 * ApplyPending stores it, when another item is selected or Close is pressed. CustomizeShortcuts
 * runs the dialog and then saves what the menu holds.
 */
#include "app/ui/frmshortcutmanager.h"
#include "app/datafolder.h"
#include "app/debuglog.h"
#include "app/msgbox.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Adds the menu's actions in display order, then the hidden commands, and goes down into submenus.
// Invisible actions get nodes too, so their shortcuts still take part in files and conflict checks
// although the dialog does not list them.
void addMenuNodes(TShortcutNode &node, QWidget *menu)
{
    QList<QAction *> actions = menu->actions();
    // Hidden commands: owned by the menu, never added to it.
    auto *asMenu = qobject_cast<QMenu *>(menu);
    for (QAction *child : menu->findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly)) {
        // A QMenu owns the action that stands for it in its parent menu. Without this test it
        // would show up as a command inside its own menu.
        if (!actions.contains(child) && (!asMenu || child != asMenu->menuAction()) && !child->menu())
            actions.append(child);
    }
    for (QAction *a : actions) {
        QMenu *sub = a->menu();
        TShortcutNode *child = node.AddChild(a->isSeparator() ? QStringLiteral("-") : a->text(), sub != nullptr);
        child->item = a;
        child->visible = a->isVisible();
        child->shortcut = a->shortcut();
        if (sub)
            addMenuNodes(*child, sub);
    }
}

// Goes through the whole tree but sets shortcuts only on plain commands. Submenus and separators
// are passed over, though the children of a submenu are still visited.
void writeBack(const TShortcutNode &node)
{
    for (const auto &child : node.children) {
        auto *a = static_cast<QAction *>(child->item);
        if (a && !child->subMenu && !a->isSeparator() && a->shortcut() != child->shortcut)
            a->setShortcut(child->shortcut);
        writeBack(*child);
    }
}
} // namespace

// A null bar gives a root without children, so the callers need no test of their own.
std::unique_ptr<TShortcutNode> MenuShortcutTree(QMenuBar *bar)
{
    auto root = std::make_unique<TShortcutNode>();
    root->subMenu = true;
    if (bar)
        addMenuNodes(*root, bar);
    return root;
}

void LoadShortcuts(const QString &fileName, QMenuBar *bar)
{
    QString text;
    QString error;
    if (!ReadShortcutFile(fileName, &text, &error)) {
        // An empty error text means there is nothing to report. In both cases the menu keeps the
        // shortcuts it has.
        if (!error.isEmpty())
            ShowError(DebugLog(QStringLiteral("ERROR: Cannot read the shortcut file ") + fileName + QStringLiteral(": ")
                               + error));
        return;
    }
    std::unique_ptr<TShortcutNode> tree = MenuShortcutTree(bar);
    const int dropped = ApplyShortcutText(text, *tree);
    if (dropped > 0)
        DebugLog(QStringLiteral("WARN: %1 shortcut(s) of ").arg(dropped) + fileName
                 + QStringLiteral(" were given to more than one command; the first command in menu order keeps each."));
    // Until here only the tree was changed; this brings the result to the actions.
    writeBack(*tree);
}

bool SaveShortcuts(const QString &fileName, QMenuBar *bar)
{
    // The tree is built afresh from the menu, so what gets saved is what the actions hold now, and
    // changes in a dialog must have been written back before.
    std::unique_ptr<TShortcutNode> tree = MenuShortcutTree(bar);
    QString error;
    if (WriteShortcutFile(fileName, ShortcutLines(*tree), &error))
        return true;
    ShowError(DebugLog(QStringLiteral("ERROR: The shortcuts could not be saved to ") + fileName + QStringLiteral(": ")
                       + error));
    return false;
}

TfrmShortcutManager::TfrmShortcutManager(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmShortcutManager"));
    setWindowTitle(QStringLiteral("Customize Shortcuts"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(560, 420);

    trvMain = new QTreeWidget(this);
    trvMain->setObjectName(QStringLiteral("trvMain"));
    trvMain->setHeaderHidden(true);
    trvMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Letters would otherwise make the tree jump to a matching item instead of being taken as a
    // shortcut.
    trvMain->installEventFilter(this);
    lblShortCut = new QLabel(this);
    lblShortCut->setObjectName(QStringLiteral("lblShortCut"));
    QFont big = lblShortCut->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    lblShortCut->setFont(big);
    chkOverwrite = new QCheckBox(QStringLiteral("Overwrite existing values"), this);
    chkOverwrite->setObjectName(QStringLiteral("chkOverwrite"));
    lblWarningLabel = new QLabel(this);
    lblWarningLabel->setObjectName(QStringLiteral("lblWarningLabel"));
    lblWarning = new QLabel(this);
    lblWarning->setObjectName(QStringLiteral("lblWarning"));
    lblWarningLabel2 = new QLabel(this);
    lblWarningLabel2->setObjectName(QStringLiteral("lblWarningLabel2"));
    for (QLabel *l : {lblWarningLabel, lblWarning, lblWarningLabel2})
        l->setStyleSheet(QStringLiteral("color: #b00000"));
    auto *Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setPlainText(QStringLiteral("Select a menu item from the right and type a \nshortcut. For example, to assign "
                                       "CTRL+X to \nan item hold Control key down and type X."));
    // The three lines whole, whatever the font.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    {
        const QFontMetrics metrics(Memo1->font());
        int widest = 0;
        for (const QString &line : Memo1->toPlainText().split(QLatin1Char('\n')))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        // Room for the frame and the document margin on both sides, plus 8 spare pixels: a frame
        // of 1 and a margin of 4 give 2 * 5 + 8 = 18. The scroll bars are off, so a fourth line of
        // text would be cut off unless the 3 below is changed too.
        const int margins = 2 * (Memo1->frameWidth() + int(Memo1->document()->documentMargin())) + 8;
        Memo1->setFixedHeight(3 * metrics.lineSpacing() + margins);
        Memo1->setMinimumWidth(widest + margins);
    }
    auto *Button1 = new QPushButton(QStringLiteral("&Close"), this);
    Button1->setObjectName(QStringLiteral("Button1"));

    auto *right = new QVBoxLayout;
    right->addWidget(Memo1);
    right->addWidget(new QLabel(QStringLiteral("Shortcut:")));
    right->addWidget(lblShortCut);
    right->addWidget(chkOverwrite);
    right->addWidget(lblWarningLabel);
    right->addWidget(lblWarning);
    right->addWidget(lblWarningLabel2);
    right->addStretch();
    right->addWidget(Button1);
    // The menu tree on the right, as the instruction says.
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(right);
    layout->addWidget(trvMain, 1);

    connect(Button1, &QPushButton::clicked, this, &TfrmShortcutManager::Button1Click);
    connect(trvMain, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *now, QTreeWidgetItem *) {
        // The pending shortcut goes to the item that is being left.
        ApplyPending();
        m_current = nodeOf(now);
        lblShortCut->setText(m_current ? m_current->shortcut.toString(QKeySequence::PortableText) : QString());
    });
    HideWarning();
}

void TfrmShortcutManager::FillForMenu(QMenuBar *bar, const QStringList &exclusions)
{
    m_bar = bar;
    // The node it points to belongs to the old tree, which is replaced below.
    m_current = nullptr;
    HideWarning();
    // clear() would otherwise report a change of the current item while the tree and its nodes are
    // being exchanged.
    trvMain->blockSignals(true);
    trvMain->clear();
    m_tree = MenuShortcutTree(bar);
    fillTree(*m_tree, nullptr, exclusions);
    trvMain->blockSignals(false);
    lblShortCut->clear();
}

void TfrmShortcutManager::ShowForMenu(QMenuBar *bar, const QStringList &exclusions)
{
    FillForMenu(bar, exclusions);
    exec();
}

// Skipping a node also leaves out everything below it. Exclusions are compared with the raw
// caption, so they must contain the "&" where the menu has one.
void TfrmShortcutManager::fillTree(TShortcutNode &node, QTreeWidgetItem *parent, const QStringList &exclusions)
{
    for (auto &child : node.children) {
        if (!child->visible || child->caption == QLatin1String("-")
            || exclusions.contains(child->caption, Qt::CaseInsensitive))
            continue;
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(trvMain);
        item->setText(0, CleanMenuCaption(child->caption));
        // The item keeps a bare pointer to the node, which nodeOf reads back; it holds as long as
        // m_tree is not replaced.
        item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void *>(child.get())));
        item->setIcon(0, style()->standardIcon(child->subMenu ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
        fillTree(*child, item, exclusions);
    }
}

TShortcutNode *TfrmShortcutManager::nodeOf(QTreeWidgetItem *item) const
{
    return item ? static_cast<TShortcutNode *>(item->data(0, Qt::UserRole).value<void *>()) : nullptr;
}

void TfrmShortcutManager::HideWarning()
{
    lblWarning->setVisible(false);
    lblWarningLabel->setVisible(false);
    lblWarningLabel2->setVisible(false);
}

void TfrmShortcutManager::syncToMenu()
{
    if (m_tree)
        writeBack(*m_tree);
}

// Returns true when the shortcut is taken and must not be used. False means it is free, or was
// just taken away from its holder because chkOverwrite is on.
bool TfrmShortcutManager::CheckShortcutConflict(const QString &text)
{
    HideWarning();
    if (!m_tree)
        return false;
    const QKeySequence key = QKeySequence::fromString(text, QKeySequence::PortableText);
    TShortcutNode *holder = FindShortcutHolder(*m_tree, key, m_current);
    if (!holder)
        return false;
    lblWarning->setText(ShortcutHolderText(*holder));
    bool refused;
    if (chkOverwrite->isChecked()) {
        lblWarningLabel->setText(QStringLiteral("Short cut was in use by"));
        lblWarningLabel2->setText(QStringLiteral("which was discarded"));
        holder->shortcut = QKeySequence();
        // The old holder loses the key in the menu at once, while the new one gets it only in
        // ApplyPending. The two actions therefore do not share it in between.
        syncToMenu();
        refused = false;
    } else {
        lblWarningLabel->setText(QStringLiteral("WARNING: Short cut already in use by"));
        lblWarningLabel2->setText(QStringLiteral("No change was made"));
        refused = true;
    }
    lblWarning->setVisible(true);
    lblWarningLabel->setVisible(true);
    lblWarningLabel2->setVisible(true);
    return refused;
}

// Changes only the label, and only for a command without children. A refused shortcut leaves the
// label as it was, and a clearing key empties it, which ApplyPending later stores as no shortcut.
void TfrmShortcutManager::TypeKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (!m_current || m_current->subMenu || !m_current->children.empty())
        return;
    bool clears = false;
    const QString text = TypedShortcutText(key, modifiers, &clears);
    if (clears) {
        lblShortCut->clear();
        return;
    }
    if (text.isNull())
        return;
    if (!CheckShortcutConflict(text))
        lblShortCut->setText(text);
}

void TfrmShortcutManager::ApplyPending()
{
    if (m_current) {
        // The label was written in PortableText and must be read the same way. An empty label
        // gives an empty sequence and so removes the shortcut.
        m_current->shortcut = QKeySequence::fromString(lblShortCut->text(), QKeySequence::PortableText);
        syncToMenu();
    }
    HideWarning();
}

void TfrmShortcutManager::Button1Click()
{
    ApplyPending();
    accept();
}

bool TfrmShortcutManager::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == trvMain && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const int k = key->key();
        // Other keys, such as the arrows, stay with the tree so that it can be moved through by
        // keyboard. Letters have the same key code with or without Shift; the modifiers are passed
        // separately.
        const bool ours = k == Qt::Key_Delete || (k >= Qt::Key_F1 && k <= Qt::Key_F12) || (k >= Qt::Key_A && k <= Qt::Key_Z);
        if (ours && m_current && !m_current->subMenu) {
            TypeKey(k, key->modifiers());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CustomizeShortcuts(QWidget *mainWindow, QMenuBar *bar)
{
    TfrmShortcutManager dialog(mainWindow);
    dialog.ShowForMenu(bar, {QStringLiteral("Cut2"), QStringLiteral("Copy2"), QStringLiteral("Paste2"),
                             QStringLiteral("Syntax Highlighting..."), QStringLiteral("Register ODBC Drivers ..."),
                             QStringLiteral("Recen&t Files")});
    // Saved however the dialog was closed, since changes reach the menu while it is open. Leaving
    // with Escape loses just the text still waiting in the label.
    SaveShortcuts(GetDataFolder() + QStringLiteral("Shortcuts.dat"), bar);
}
