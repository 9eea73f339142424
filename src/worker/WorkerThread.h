#pragma once

#include <QObject>
#include <QString>
#include <QThread>

// Owns the thread a worker object lives on: names it, moves the worker onto it, runs the
// worker's set-up there when it starts and its tear-down there as it finishes, and quits and
// joins it when destroyed.
//
// Make it the worker's last member: it starts the thread once every other member exists, and
// it is destroyed first, so the tear-down still finds the worker whole.
class WorkerThread
{
public:
    template<typename Worker>
    WorkerThread(const QString &name, Worker *worker, void (Worker::*setUp)(), void (Worker::*tearDown)())
    {
        m_thread.setObjectName(name);
        worker->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::started, worker, setUp);
        QObject::connect(&m_thread, &QThread::finished, worker, tearDown);
        m_thread.start();
    }

    ~WorkerThread();

    WorkerThread(const WorkerThread &) = delete;
    WorkerThread &operator=(const WorkerThread &) = delete;

private:
    QThread m_thread;
};
