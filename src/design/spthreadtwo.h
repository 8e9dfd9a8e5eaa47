#pragma once
#include "dbaccess/mthreads.h"

#include <memory>


class QObject;
class TConnectionBusyHold;
class TDirectDB;
class TProcedureCall;

// Runs one procedure call with its bound values on a worker thread. The
// connection is held busy from Start until the driver has returned; then
// message 3037 goes to `window`
// (wParam 0 success, 1 success with information, 2 error). The call, and
// the window, must outlive the run: whoever starts it waits for 3037.
class SPThreadTwo : public ManualThreadTask
{
public:
    SPThreadTwo(QObject *window, TDirectDB *connection, TProcedureCall *call);
    ~SPThreadTwo() override;
    // Holds the connection and starts the worker.
    void Start();
    void Execute() override;

private:
    QObject *m_window;
    TDirectDB *m_connection;
    TProcedureCall *m_call;
    std::unique_ptr<TConnectionBusyHold> m_hold;
};
