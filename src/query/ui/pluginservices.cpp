/*
 * Registers callbacks that let the login dialog, plug-in queries and query runs reach the plug-in
 * collection, the local variables and the code templates.
 */
#include "query/ui/pluginservices.h"
#include "query/ui/frmwork.h"
#include "query/localvars.h"
#include "query/querywindowservices.h"

#include "catalog/codetemplate.h"
#include "catalog/dbplugin.h"
#include "catalog/plugincollection.h"
#include "dbaccess/ui/frmlogin.h"

void InstallPluginServices()
{
    SetLoginPluginAliasSource([] {
        QStringList aliases;
        GetPluginCollection()->GetAliases(&aliases);
        return aliases;
    });
    TDBPlugin::SetVariableReplacer([](TDirectDB *connection, TDBPlugin *plugin, const QString &text) {
        return TLocalVariables::GetInstance()->Replace(connection, plugin, text);
    });
    // The plug-in is read from the window at each call, so a later change of it is followed; the
    // window must not be null.
    QueryWindowServices().applyCodeTemplates = [](TfrmWork *window, const QString &statement) {
        return ApplyCodeTemplates(statement, window->plugin);
    };
}
