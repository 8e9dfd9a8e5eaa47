#pragma once
#include <QString>

// How a connection is opened and what the query window does with it. Held by
// value in each connection; the login dialog fills it.
struct TConnOptions {
    bool autoCommit = true;                 // after Connect: the connection's real commit mode
    bool serverSideCursor = false;          // dynamic cursor and a row-array size of 10
    bool catalogCaching = true;             // the query window may keep a catalog cache
    bool loadCatalogAfterConnection = true; // the query window loads the catalog after connecting
    QString pluginAlias;                    // database plug-in chosen for this connection
    QString driverDescription;              // the chosen data source's driver description
    bool useConnectionString = false;       // the data source was given as a connection string
};
