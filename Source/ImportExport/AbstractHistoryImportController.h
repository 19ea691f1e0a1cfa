#pragma once

#include "SidePanels/MRRouteItemBrowser.h"

#include <QPointer>
#include <QRecursiveMutex>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

class QWidget;

namespace platform {
class OperationQueue;
}

// The base of the route document's import panels: a route-item browser with the source of the
// import, a queue for importer operations, the merge options, the rule that drops items whose
// course another item already has, the import dictionary an importer delivered and a progress
// indicator. Importers report to it on the main thread.
//
// Closing cancels every operation of the queue before the browser's closing steps run.
class AbstractHistoryImportController : public MRRouteItemBrowser
{
    Q_OBJECT

public:
    explicit AbstractHistoryImportController(HVWindowControllerDelegate *delegate = nullptr);
    ~AbstractHistoryImportController() override;

    // The import button's action; subclasses import the checked items.
    virtual void import(QObject *sender);
    // Cancels the queued importers, hides the progress indicator and closes as a browser.
    void close() override;
    // An importer has finished; main thread only.
    virtual void finalizeUpdateDataSources(QObject *importer);

    // The source of the import: a file path for file imports, else what the subclass names its
    // source by.
    const QVariant &importContext() const { return _importContext; }
    void setImportContext(const QVariant &context) { _importContext = context; }
    const std::shared_ptr<platform::OperationQueue> &importOperationQueue() const { return _importOperationQueue; }
    void setImportOperationQueue(const std::shared_ptr<platform::OperationQueue> &queue);
    quint64 importOptions() const { return _importOptions; }
    void setImportOptions(quint64 options) { _importOptions = options; }
    bool ignoresItemsWithSameCourse() const { return _ignoresItemsWithSameCourse.load(); }
    void setIgnoresItemsWithSameCourse(bool ignores) { _ignoresItemsWithSameCourse.store(ignores); }
    // Keys "workouts", "routes", "lappoints", "waypoints".
    QVariantMap importDict() const;
    virtual void setImportDict(const QVariantMap &importDict);

    // The spinning indicator of the panel's layout, shown while importers run.
    QWidget *progressIndicator() const;
    void setProgressIndicator(QWidget *indicator);

private:
    // Cancels the queue's operations and checks that each reports cancelled; under the lock.
    void cancelImportOperations();

    std::shared_ptr<platform::OperationQueue> _importOperationQueue;
    quint64 _importOptions = 0;
    std::atomic<bool> _ignoresItemsWithSameCourse{false};
    QVariant _importContext;
    mutable std::mutex _importDictMutex;
    QVariantMap _importDict;
    QPointer<QWidget> _ibProgressIndicator;
    QRecursiveMutex _lock;
};
