#pragma once
// Moved to the application window library, where every window reaches it.
#include "app/ui/printdialogs.h"
