#pragma once

// Gives the query window's "Generate Test Data" entries the test-data wizard
// over the selected catalog table and the window's connection.
void InstallTestDataWizard();
