/*
 * Gives the variables shared across the process their starting values.
 */
#include "app/globals.h"

bool GlobalStartupTipPending = true;
bool GlobalUpdateCheckDone = false;
QString FileToOpen;
const char *const GlobalNotSupportedMarker = "Capablity not supported by driver.";
