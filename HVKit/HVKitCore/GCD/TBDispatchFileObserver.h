#pragma once

#include "TBDispatchSource.h"

#include <QUrl>

#include <memory>

// Watches a file or folder for the changes in an event mask (the platform's vnode bits, for
// example 0x20 for a rename) and runs the event block on the queue.
class TBDispatchFileObserver : public TBDispatchSource
{
public:
    // An open descriptor; closed when the handle goes away if it owns it.
    class FileHandle
    {
    public:
        FileHandle(int fileDescriptor, bool closeOnRelease);
        ~FileHandle();
        FileHandle(const FileHandle &) = delete;
        FileHandle &operator=(const FileHandle &) = delete;
        int fileDescriptor() const { return _fd; }

    private:
        int _fd;
        bool _closeOnRelease;
    };
    using FileHandlePtr = std::shared_ptr<FileHandle>;

    // Opens the path for events only; null when it cannot be opened or watched.
    static std::shared_ptr<TBDispatchFileObserver> initWithFileURL(const QUrl &url, unsigned long eventMask,
                                                                   const TBDispatchQueueingPtr &queue);
    // The descriptor stays the caller's.
    static std::shared_ptr<TBDispatchFileObserver> initWithFileDescriptor(int fileDescriptor, unsigned long eventMask,
                                                                          const TBDispatchQueueingPtr &queue);
    static std::shared_ptr<TBDispatchFileObserver> initWithFileHandle(FileHandlePtr fileHandle, unsigned long eventMask,
                                                                      const TBDispatchQueueingPtr &queue);

    TBDispatchFileObserver(platform::DispatchSourcePtr source, FileHandlePtr fileHandle,
                           TBDispatchQueueingPtr queue);

    // The handle stays open until the cancel handler has run.
    void setCancelBlock(TBDispatchBlock block) override;
    void cancel() override;
    const FileHandlePtr &fileHandle() const { return fileHandle_; }

private:
    FileHandlePtr fileHandle_;
};
