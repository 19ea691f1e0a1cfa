#pragma once

#include "HVSyncAbstractClient.h"

#include <QStringList>

#include <memory>

class HVSyncFileClientDelegate;

// A folder of files as one side of a sync session: every file below the root folder, at any
// depth, whose name does not start with "." and whose extension (in lower case) is valid is an
// item, identified by what the inspect delegate reads from it. Symbolic links are neither
// listed nor followed.
//
// Of two files with the same identifier the older one is moved to the trash (the user can get it
// back), together with folders this leaves empty, and the move is reported to the delegate and
// in the sync trace; a file that cannot be moved stays where it is.
//
// The folder is walked and inspected on the shared background queue; items are handed over on
// the main queue.
class HVSyncFileClient : public HVSyncAbstractClient
{
public:
    // The longest wait for the inspect delegate's answers, in seconds.
    static constexpr double InspectionTimeout = 20.0;

    HVSyncFileClient();
    ~HVSyncFileClient() override;

    void metadataItemsForSynchronization(const ItemsCompletion &completion) override;
    bool isValidFilePath(const QString &path) const;
    static bool isValidFilePath(const QString &path, const QStringList &extensions);

    const QString &rootPath() const { return _rootPath; }
    void setRootPath(const QString &path) { _rootPath = path; }
    const QStringList &validFileExtensions() const { return _validFileExtensions; }
    void setValidFileExtensions(const QStringList &extensions) { _validFileExtensions = extensions; }
    const std::shared_ptr<HVSyncFileClientDelegate> &fileInspectDelegate() const { return _fileInspectDelegate; }
    void setFileInspectDelegate(const std::shared_ptr<HVSyncFileClientDelegate> &delegate) { _fileInspectDelegate = delegate; }

    // Checks root path, extensions and delegate.
    void awake() override;
    void dispose() override;

private:
    // Moves a duplicate to the trash and removes the folders this empties below the root.
    static void removeDuplicate(const QString &path, const QString &keptPath, const QString &rootPath);

    QString _rootPath;
    QStringList _validFileExtensions;
    std::shared_ptr<HVSyncFileClientDelegate> _fileInspectDelegate;
};
