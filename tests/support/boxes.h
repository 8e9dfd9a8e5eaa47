#pragma once
#include "app/msgbox.h"

#include <QList>
#include <QMutex>

// Answers every message box while it lives and records what was asked.
// Answers are taken from the queue in order; when it is empty the box's
// default button is taken.
class BoxRecorder
{
public:
    BoxRecorder();
    ~BoxRecorder();
    void QueueAnswer(int buttonIndex);
    QList<BoxRequest> Requests() const;
    int Count() const;

private:
    mutable QMutex m_mutex;
    QList<BoxRequest> m_requests;
    QList<int> m_answers;
};
