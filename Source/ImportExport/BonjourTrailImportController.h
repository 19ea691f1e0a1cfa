#pragma once

#include "DesktopStreamManager.h"
#include "CompanionAppImportController.h"

#include "External/BonjourTrailSyncService/BonjourTrailSyncService.h"

#include "Platform/Foundation/Object.h"

#include <QString>

#include <memory>

namespace platform {
class Error;
}

// The workout import window that a companion phone application pushes its recordings into
// over the local network. The helper application chosen for the import type "bonjour" decides
// the receiver: its entry's "MRBonjourSyncService" naming "BonjourTrailSyncService" gives the
// two-way sync channel (as client), any other value or none the desktop stream receiver. Each
// received GPX or KML text becomes import items that the user checks and imports as usual.
//
// The receiver exists from startEditing() until the window closes, is discarded or disposed, so
// that the phone can reach the desktop only while the window is open. Main thread only.
class BonjourTrailImportController : public CompanionAppImportController,
                                     public BonjourTrailSyncServiceDelegate,
                                     public DesktopStreamManagerController
{
    Q_OBJECT

public:
    static inline const QString TableName = QStringLiteral("BonjourTrailImportController");
    static inline const QString SyncServiceClassName = QStringLiteral("BonjourTrailSyncService");
    // Each received transfer is counted as this category with the helper's partner code.
    static inline const QString UsageCategoryFormat = QStringLiteral("W%1");

    explicit BonjourTrailImportController(HVWindowControllerDelegate *delegate = nullptr);
    ~BonjourTrailImportController() override;

    void open(QObject *sender) override;
    void startEditing() override;
    void discardEditing() override;
    void close() override;
    void dispose() override;
    // Replaces the receiver by the one the chosen helper asks for.
    void updateForImportSource() override;

    // A file the desktop stream receiver wrote; empty when it refused one. GPX and KML are read,
    // anything else adds nothing.
    void addCourseWithFilePath(const QString &path) override;
    // Ends one transfer: presents the error, or says so when nothing was added.
    void finalizeImport(bool added, const platform::Error &error);

    // The receiver: a BonjourTrailSyncService or a DesktopStreamManager; none before editing.
    const std::shared_ptr<platform::Object> &streamManager() const { return _streamManager; }
    void setStreamManager(const std::shared_ptr<platform::Object> &streamManager);

    // ---- Sync channel reports ----
    void syncServiceDidStartTransfer(BonjourTrailSyncService &service) override;
    void syncServiceDidReceiveDataString(BonjourTrailSyncService &service, const QString &dataString) override;
    void syncServiceDidFinishSending(BonjourTrailSyncService &service) override;
    void syncServiceDidFailWithError(BonjourTrailSyncService &service, const platform::Error &error) override;
    void updateForNetServiceDidConnect() override;
    void updateForNetServiceDidDisconnect() override;

    // ---- Desktop stream receiver reports ----
    void updateForNetServiceDidConnect(DesktopStreamManager &manager) override;

protected:
    QString tableName() const override { return TableName; }

private:
    // Adds the items of a received import and finishes the import with the outcome.
    void addReceivedImport(const std::optional<MRImportResult> &importDict);
    void countTransfer();
    // Disposes the receiver, whichever it is, and lets it go.
    void releaseStreamManager();
    std::shared_ptr<BonjourTrailImportController> sharedSelf();

    std::shared_ptr<platform::Object> _streamManager;
};
