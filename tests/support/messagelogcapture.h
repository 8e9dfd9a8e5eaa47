#pragma once
#include "app/startupsettings.h"
#include "app/msgmanager.h"

#include <QString>

// The message log captured from an empty start for the life of the object;
// capturing ends and the log is emptied afterwards.
class MessageLog
{
public:
    MessageLog()
    {
        TMessageManager::GetInstance()->Clear();
        TMessageManager::GetInstance()->SetCapturing(true);
    }
    ~MessageLog()
    {
        TMessageManager::GetInstance()->SetCapturing(false);
        TMessageManager::GetInstance()->Clear();
    }
    MessageLog(const MessageLog &) = delete;
    MessageLog &operator=(const MessageLog &) = delete;
    QString Text() const { return TMessageManager::GetInstance()->GetLog(); }
    int Errors() const { return TMessageManager::GetInstance()->GetErrorCount(); }
};

// The export error limit set for one scope, the earlier one restored after.
class MaxErrors
{
public:
    explicit MaxErrors(int value) : m_saved(GlobalMaxErrorsInExport) { GlobalMaxErrorsInExport = value; }
    ~MaxErrors() { GlobalMaxErrorsInExport = m_saved; }
    MaxErrors(const MaxErrors &) = delete;
    MaxErrors &operator=(const MaxErrors &) = delete;

private:
    int m_saved;
};
