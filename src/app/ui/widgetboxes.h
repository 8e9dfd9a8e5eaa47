#pragma once

// Shows the program's message boxes as QMessageBox windows: installed at
// start-up of a run with windows.
void InstallWidgetBoxes();
