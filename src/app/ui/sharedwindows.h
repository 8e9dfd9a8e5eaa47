#pragma once
class QWidget;

// Creates the shared windows that live for the whole run, in their fixed
// order, after the main window. Each window added to the program registers
// itself here.
void CreateSharedWindows(QWidget *mainWindow);
