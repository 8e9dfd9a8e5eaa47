#pragma once

// Gives the query window its script functions: inline calls expanded before
// a run, task scripts run in the window; the status banner shows what a task
// function is doing.
void InstallTaskScriptWindows();
