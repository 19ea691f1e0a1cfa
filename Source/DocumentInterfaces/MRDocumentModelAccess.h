#pragma once

#include <QList>
#include <QString>

#include <memory>

class HVExtendedArrayController;
class HVUndoManager;
struct MRImportResult;
class MRModelController;
class MRRoute;
class MRRouteCheckPoint;
namespace platform {
class Error;
class UndoManager;
}

// What a side panel, an import or the diary asks of the route document about its network: the
// model and its array controllers, the undo manager, merging imported elements in, and the
// selection the document remembers. The route document implements it; the parts find it on the
// platform document they were given (dynamic_cast), so they need not know the document's class.
// Saving, presenting errors and counting changes stay with the platform document.
class MRDocumentModelAccess
{
public:
    virtual ~MRDocumentModelAccess() = default;

    virtual std::shared_ptr<MRModelController> modelController() = 0;
    virtual const std::shared_ptr<HVExtendedArrayController> &wayPointsController() const = 0;
    virtual const std::shared_ptr<HVExtendedArrayController> &sectionsController() const = 0;
    virtual const std::shared_ptr<HVExtendedArrayController> &routesController() const = 0;

    // The document's own undo manager, and the one its Undo menu acts on (a panel with an undo
    // manager of its own puts that in use while it edits; nullptr gives the document's back).
    virtual const std::shared_ptr<HVUndoManager> &hvUndoManager() const = 0;
    virtual void setUndoManagerInUse(platform::UndoManager *manager) = 0;

    // Merge options of importAndMergeElementsWithDict.
    enum ImportMergeOption : unsigned long {
        ImportMergeNothing = 0,
        ImportMergeRoutesWithoutPasses = 1,
        ImportMergeFull = 2,
        ImportMergeFullSplitAtLaps = 3,
        ImportMergeAddOnly = 4,
    };
    virtual bool importAndMergeElementsWithDict(const MRImportResult &importDict, unsigned long mergeOptions) = 0;
    // Reads the exchange file of the type into the network; false (with the error) when it
    // cannot be read.
    virtual bool performImportFile(const QString &path, const QString &typeName, platform::Error *error) = 0;
    // Imports the data as a file of the type would be imported; false when nothing was read.
    virtual bool importElementsFromData(const QByteArray &data, const QString &typeName) = 0;
    virtual void setDefaultNamesForRoutes(const QList<std::shared_ptr<MRRoute>> &routes) = 0;
    // Whether the document is closed or closing: late answers of a panel or a helper program
    // leave such a document alone.
    virtual bool isClosedOrCanceled() const = 0;

    // ---- The selection the document remembers ----
    virtual std::shared_ptr<MRRoute> activeSelectedRoute() const = 0;
    virtual QString lastSelectedRouteIdentifier() const = 0;
    virtual void setLastSelectedRouteIdentifier(const QString &identifier) = 0;
    virtual QString lastSelectedActivityIdentifier() const = 0;
    virtual void setLastSelectedActivityIdentifier(const QString &identifier) = 0;
    // The route's check points in the order of its turn-by-turn description, named in the
    // user's language (compact: the short texts).
    virtual QList<std::shared_ptr<MRRouteCheckPoint>> localizedArrangedCheckPointsForRoute(const std::shared_ptr<MRRoute> &route,
                                                                                          bool compact) = 0;
};
