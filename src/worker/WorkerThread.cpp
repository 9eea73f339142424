/*
 * Stops the worker's thread on destruction: quits its loop, then joins it.
 */
#include "WorkerThread.h"

WorkerThread::~WorkerThread()
{
    m_thread.quit();
    m_thread.wait();
}
