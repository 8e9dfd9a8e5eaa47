#pragma once
#include "app/cmdline.h"

class QWidget;
class IMainFrame;
class TfrmWork;

// A new query window in the main window's MDI area (a top-level window when
// there is no main window), created and shown: its first showing opens the
// start-up file and connects. The only window of the area opens maximized
// when the setting "ChildMax" is "1".
TfrmWork *CreateQueryWindow(IMainFrame *mainForm, const TCommandLineOptions &options);

// Lets the main window's menu open query windows. Called once at program start.
void InstallQueryWindow();
// Whether the tool behind a main-menu entry is installed.
bool ToolEntryInstalled(const QString &entryName);
