#pragma once

#include "CompanionAppImportController.h"

#include "Platform/Foundation/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class IOSTrailsImporter;
struct MRImportResult;

// The workout import window of the outside trails application for phones: it finds the
// application's web service on the local network, reads its list of tracks, downloads each
// track's GPX and lists the workouts, each tagged with the track's identity and sport.
//
// The trails client answers on the main thread, and so does everything here: the downloads run
// side by side, each parsed track waits in the import queue, and the queue is emptied into the
// list a moment after a track arrived, so that tracks arriving close together are listed in one
// go. The window waits at most TracksWaitInterval for all tracks; a track that fails or adds
// nothing does not stop the others, and only the last error is presented.
class BonjourTrailsAppImportController : public CompanionAppImportController
{
    Q_OBJECT

public:
    // The helper-application identifier under which the helper list names the trails
    // application.
    static inline const QString HelperApplicationIdentifier = QStringLiteral("com.halvern.TrailsApp");
    static inline const QString TableName = QStringLiteral("BonjourTrailsAppImportController");
    static constexpr double ConnectTimeout = 2.0;
    static constexpr double ImportQueueDelay = 2.0;
    static constexpr double TracksWaitInterval = 10.0;

    using CompletionBlock = std::function<void()>;
    // The error, or none. (A user error of a bundle without identifier has no domain, so its
    // presence cannot be read off the error itself.)
    using ErrorBlock = std::function<void(const std::optional<platform::Error> &error)>;

    explicit BonjourTrailsAppImportController(HVWindowControllerDelegate *delegate = nullptr);
    ~BonjourTrailsAppImportController() override;

    // Shows the launch pane and connects to the trails application; once connected, the import
    // pane lists its tracks as they arrive.
    void open(QObject *sender) override;
    void dispose() override;

    // Downloads every track of the list and adds its workouts; the block runs once all tracks
    // are done or the wait ran out, after the last error (if any) was presented.
    void receiveTracksWithCompletion(CompletionBlock block);
    // Reads one track's GPX, tags its workouts and queues them for the list; the block hears
    // whether they added anything, once the queue was emptied into the list.
    void q_addImportItemWithData(const QByteArray &data, const QVariantMap &metadata, ErrorBlock completion);

    const std::shared_ptr<IOSTrailsImporter> &trailsAppimporter() const { return _trailsAppimporter; }
    // The parsed tracks waiting for the list.
    QList<MRImportResult> importQueue() const;

protected:
    QString tableName() const override { return TableName; }

private:
    // Empties the import queue into the list; answers the error of a queued track that added
    // nothing, or none.
    std::optional<platform::Error> flushImportQueue();
    std::shared_ptr<BonjourTrailsAppImportController> sharedSelf();

    std::shared_ptr<IOSTrailsImporter> _trailsAppimporter;
    mutable std::mutex _importQueueLock;
    QList<MRImportResult> _importQueue;
    // Set by dispose(): work still under way does nothing any more.
    bool _suspended = false;
};
