#pragma once

#include "HVDownloadManager3Request.h"
#include "HVURLRequest.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Date.h"

#include <QFile>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

// What the download manager's tests share: a clock that tests move, the scheduler's serial
// queue, and requests as the manager makes them.
namespace downloadtest {

// Installs a manual clock for the test's lifetime.
struct ClockScope
{
    ClockScope() { platform::Clock::install(clock); }
    ~ClockScope() { platform::Clock::install(nullptr); }
    void advance(double seconds) { clock->advance(seconds); }
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
};

// The serial queue every decision of the download manager runs on.
struct SchedulerQueue
{
    void run(const std::function<void()> &block) { queue->synchronouslyDispatchBlock(block); }
    // Waits until what was posted to the queue so far has run.
    void flush() { queue->synchronouslyDispatchBlock([] {}); }
    std::shared_ptr<TBSerialDispatchQueue> queue =
        TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("com.halvern.HVDownloadManager3Scheduler"));
};

inline std::shared_ptr<HVDownloadManager3Request> scheduledRequest(const QString &url, const QString &downloadPath = {})
{
    auto request = HVURLRequest::requestWithURLString(url);
    request->setDownloadPath(downloadPath);
    return HVDownloadManager3Request::requestWithURLRequest(request);
}

// Sets the file's modification time to the given seconds before the current clock's now.
inline bool ageFile(const QString &path, double seconds)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const QDateTime time = platform::Date::now().addingTimeInterval(-seconds).toDateTime();
    return file.setFileTime(time, QFileDevice::FileModificationTime);
}

} // namespace downloadtest
