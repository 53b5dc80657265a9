#include "kxReportQueue.h"

#include <QCoreApplication>
#include <QEvent>

int TkxReportQueue::EventType()
{
    static const int type = QEvent::registerEventType();
    return type;
}

void TkxReportQueue::Post(TkxRowReport report)
{
    std::lock_guard<std::mutex> guard(Mutex);
    if (!Receiver)
        return;
    Pending.push_back(std::move(report));
    if (!Scheduled) {
        Scheduled = true;
        // Posting is thread-safe and never waits for the receiver's thread. The lock keeps the
        // receiver from being detached (and destroyed) in the middle of it.
        QCoreApplication::postEvent(Receiver, new QEvent(static_cast<QEvent::Type>(EventType())));
    }
}

std::vector<TkxRowReport> TkxReportQueue::Take()
{
    std::lock_guard<std::mutex> guard(Mutex);
    std::vector<TkxRowReport> taken;
    taken.swap(Pending);
    Scheduled = false;
    return taken;
}

void TkxReportQueue::Detach()
{
    std::lock_guard<std::mutex> guard(Mutex);
    Receiver = nullptr;
    Pending.clear();
}
