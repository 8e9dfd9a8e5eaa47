#pragma once

class QAction;
class QMdiArea;
class QString;
class QWidget;

// What the windows inside the main window need of it: its MDI area, its menu
// entries and its recent-files list. The main window implements it.
class IMainFrame
{
public:
    virtual ~IMainFrame() = default;
    // The main window itself (parent of the program's dialogs).
    virtual QWidget *FrameWidget() = 0;
    virtual QMdiArea *MdiArea() const = 0;
    // The menu entry of that object name; null when there is none.
    virtual QAction *MenuAction(const QString &objectName) const = 0;
    // Puts a file at the top of the recent-files list and shows the list again.
    virtual void AddRecentFile(const QString &fileName) = 0;
};

// The program's main window (null before it exists and after it is gone).
IMainFrame *MainFrame();
