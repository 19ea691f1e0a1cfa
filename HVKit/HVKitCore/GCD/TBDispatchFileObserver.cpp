/*
 * Watches a file through a platform dispatch source on a descriptor. The URL and descriptor
 * factories both end in initWithFileHandle, which creates the source and installs a cancel
 * handler. The file handle records whether the descriptor is closed with it, and the cancel
 * handler shares ownership of that handle, so the observer can let go before the source has
 * finished.
 */
#include "TBDispatchFileObserver.h"

#include "TBDispatchQueue.h"

#include <fcntl.h>
#include <unistd.h>

TBDispatchFileObserver::FileHandle::FileHandle(int fileDescriptor, bool closeOnRelease)
    : _fd(fileDescriptor)
    , _closeOnRelease(closeOnRelease)
{
}

TBDispatchFileObserver::FileHandle::~FileHandle()
{
    // A descriptor supplied by the caller is left open; only one that the handle was told to own
    // is closed, and negative values are skipped.
    if (_closeOnRelease && _fd >= 0)
        ::close(_fd);
}

std::shared_ptr<TBDispatchFileObserver> TBDispatchFileObserver::initWithFileURL(const QUrl &url,
                                                                                unsigned long eventMask,
                                                                                const TBDispatchQueueingPtr &queue)
{
    if (!url.isLocalFile())
        return nullptr;
    // Opened only to name the object for its events, as an event-only open does.
    const int fd = ::open(url.toLocalFile().toLocal8Bit().constData(), O_PATH | O_CLOEXEC);
    // A missing file ends here, since the flags above do not create one.
    if (fd < 0)
        return nullptr;
    // With true the handle owns the descriptor, so it is closed with the last reference, also when
    // initWithFileHandle gives up and returns nullptr.
    return initWithFileHandle(std::make_shared<FileHandle>(fd, true), eventMask, queue);
}

std::shared_ptr<TBDispatchFileObserver> TBDispatchFileObserver::initWithFileDescriptor(int fileDescriptor,
                                                                                       unsigned long eventMask,
                                                                                       const TBDispatchQueueingPtr &queue)
{
    // With false the descriptor remains the caller's, who must keep it open while the source
    // watches it and close it afterwards.
    return initWithFileHandle(std::make_shared<FileHandle>(fileDescriptor, false), eventMask, queue);
}

std::shared_ptr<TBDispatchFileObserver> TBDispatchFileObserver::initWithFileHandle(FileHandlePtr fileHandle,
                                                                                   unsigned long eventMask,
                                                                                   const TBDispatchQueueingPtr &queue)
{
    // The source is created on the native queue, so a wrapper that yields none gives nullptr.
    const auto native = nativeQueueOf(queue);
    if (!fileHandle || !native)
        return nullptr;
    auto source = platform::DispatchSource::createFileSystem(fileHandle->fileDescriptor(), eventMask, native);
    if (!source)
        return nullptr;
    auto observer = std::make_shared<TBDispatchFileObserver>(std::move(source), std::move(fileHandle), queue);
    // Installs the handler that holds the file handle even if the caller never sets a cancel
    // block.
    observer->setCancelBlock(nullptr);
    return observer;
}

TBDispatchFileObserver::TBDispatchFileObserver(platform::DispatchSourcePtr source, FileHandlePtr fileHandle,
                                               TBDispatchQueueingPtr queue)
    : TBDispatchSource(std::move(source), std::move(queue))
    , fileHandle_(std::move(fileHandle))
{
}

void TBDispatchFileObserver::setCancelBlock(TBDispatchBlock block)
{
    // The handler keeps the handle, so the descriptor stays open until the source is done with it.
    TBDispatchSource::setCancelBlock([handle = fileHandle_, block = std::move(block)] {
        (void)handle;
        // The captured handle outlives this call, so a descriptor it owns is still open while the
        // caller's block runs.
        if (block)
            block();
    });
}

void TBDispatchFileObserver::cancel()
{
    // Drops only the observer's own reference; an owned descriptor is closed once the cancel
    // handler releases its copy. A cancel block must be set before this point, since afterwards
    // there is no handle left to capture.
    fileHandle_.reset();
    TBDispatchSource::cancel();
}
