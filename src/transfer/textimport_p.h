// What the parts of the text import (textimport*.cpp) share: an error goes to
// the debug log and to the run's messages, where it is counted.
#pragma once

#include "app/debuglog.h"
#include "app/msgmanager.h"

#include <QString>

namespace {

inline void LogError(const QString &text)
{
    DebugLog(text);
    TMessageManager::GetInstance()->IncrementErrorCount();
    TMessageManager::GetInstance()->AddMessage(text, QStringLiteral("ERROR"));
}

} // namespace
