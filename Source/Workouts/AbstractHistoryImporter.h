#pragma once

#include "HVDisposing.h"
#include "HistoryImporterDelegate.h"
#include "MRImportResult.h"

#include "Platform/Dispatch/Operation.h"
#include "Platform/Foundation/Date.h"
#include "Platform/XML/XMLDocument.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class MRImportItem;

// The base of the history importers: objects that read one source (a workout file, a device's
// history folders, a vendor program's database or log folder) in two passes. loadList only lists
// what the source holds, one import item per workout with its date and the raw data that decodes
// it later; loadContent decodes the items newest first and reports each decoded one.
//
// The passes run off the main thread (the workout import window runs them on the shared
// background queue; as an operation they run on a queue's worker). Every report goes to the
// controller on the main thread, in the order issued. Each report takes the controller when it
// is queued, so reports queued before dispose() still arrive after dispose() has let the
// controller go.
class AbstractHistoryImporter : public platform::Operation, public HVDisposing
{
public:
    using ItemPtr = std::shared_ptr<MRImportItem>;
    using ItemList = QList<ItemPtr>;
    using ControllerPtr = std::shared_ptr<HistoryImporterDelegate>;

    AbstractHistoryImporter();
    // Every concrete importer is created this way: the context is what it reads (a file path,
    // or the helper identifier of the chosen source).
    AbstractHistoryImporter(const ControllerPtr &controller, const QVariant &context);
    ~AbstractHistoryImporter() override;

    // The operation's entry: list, load, report the end, dispose. Runs at most once.
    void main() override;

    // ---- The passes ----

    // Fills scheduledItems and hands them to the controller with addRouteItems. Abstract.
    virtual void loadList();
    // Decodes one item into an import dictionary; nothing when it holds nothing. Abstract.
    virtual std::optional<MRImportResult> loadContentItem(const ItemPtr &item);
    // Whether the importer reads the file; the recognised format's name in type. Abstract.
    virtual bool canUnarchiveFromURL(const QUrl &url, QString *type);
    // Decodes the listed items newest first, skipping hidden dates, and reports each decoded one.
    void loadContent();
    // Reports the end to the controller (unless cancelled).
    virtual void finalizeImport();

    void cancel() override;
    void dispose() override;
    bool isDisposed() const override;

    // ---- Reports to the controller (each reaches it on the main thread) ----

    void addRouteItem(const ItemPtr &item);
    void addRouteItems(const ItemList &items);
    void addImportDict(const MRImportResult &importDict);
    void updateRouteItem(const ItemPtr &item);

    // Runs the block on the main thread after every report queued before it, by any importer:
    // what follows a pass (the window's end of a listing) never overtakes the pass's reports.
    static void performAfterReports(std::function<void()> block);

    // ---- Fields ----

    ControllerPtr controller() const;
    void setController(const ControllerPtr &controller);
    QVariant context() const;
    void setContext(const QVariant &context);
    platform::XMLDocument xmldocument() const;
    void setXmldocument(const platform::XMLDocument &document);
    ItemList scheduledItems() const;
    void setScheduledItems(const ItemList &items);
    // How many times main() was entered.
    int runCount() const { return _runCount.load(); }

protected:
    // Runs the block with the controller on the main thread (at once when already there).
    void performOnController(std::function<void(const ControllerPtr &)> block);
    // Raises the failed expectation of an abstract operation.
    [[noreturn]] static void raiseAbstract();

private:
    std::atomic<int> _runCount{0};
    mutable std::mutex _lock;
    ControllerPtr _controller;
    QVariant _context;
    platform::XMLDocument _xmldocument;
    ItemList _scheduledItems;
};

using AbstractHistoryImporterPtr = std::shared_ptr<AbstractHistoryImporter>;
