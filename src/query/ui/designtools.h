#pragma once

// Installs the query window's design tools: the visual query builder
// ("SQL Query Wizard"), one per query window, and the "New Table" designer.
void InstallDesignTools();
