#pragma once

// Gives the command line's script run its connections: a TDirectDB that
// writes into the run's output file.
void InstallBatchConnection();
