#pragma once

// A background thread that reads ahead for another thread (a transfer's next
// rows) yields to it: it runs at a slightly lower scheduling priority, so that
// neither the thread it feeds nor a database server on the same machine waits
// for a processor it holds. Its share of a busy machine stays close to a
// normal thread's.
inline constexpr int kReadAheadPriorityStep = 3;

// Lowers the calling thread's priority by `steps` nice levels (a thread's
// own on Linux; other threads are not changed). False when it could not.
bool LowerCurrentThreadPriority(int steps);
