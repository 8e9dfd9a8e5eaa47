#pragma once

// Installs the query window's tools of this library: the web publishing
// wizard, the data scripting wizard and the export of many tables to INSERT
// scripts.
void InstallHtmlAndScriptTools();
