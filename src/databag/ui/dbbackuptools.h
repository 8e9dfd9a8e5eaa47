#pragma once

// Installs the query windows' "Offline Backup" tools (Tools > Offline Backup:
// Backup and Restore).
void InstallDBBackup();
