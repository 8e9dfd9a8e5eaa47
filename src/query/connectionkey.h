#pragma once
// Moved to the database access library, where every subsystem reaches it.
#include "dbaccess/connectionkey.h"
