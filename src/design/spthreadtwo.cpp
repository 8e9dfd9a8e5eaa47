#include "design/spthreadtwo.h"

#include "app/windowmessage.h"
#include "catalog/procedurecall.h"
#include "dbaccess/directdb.h"

SPThreadTwo::SPThreadTwo(QObject *window, TDirectDB *connection, TProcedureCall *call)
    : m_window(window), m_connection(connection), m_call(call)
{
}

SPThreadTwo::~SPThreadTwo() = default;

void SPThreadTwo::Start()
{
    m_hold = std::make_unique<TConnectionBusyHold>(m_connection);
    new ManualThread(this);
}

void SPThreadTwo::Execute()
{
    const int status = m_call->Execute();
    m_hold.reset();
    // Posted once the hold is gone, so the window finds the connection free.
    PostWindowMessage(m_window, 3037, status, 0);
}
