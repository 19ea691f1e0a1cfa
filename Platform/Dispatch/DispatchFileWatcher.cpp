#include "Platform/Dispatch/DispatchFileWatcher.h"

#include "Platform/Dispatch/DispatchSource.h"
#include "Platform/Foundation/Exception.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include <sys/inotify.h>
#include <unistd.h>

namespace platform {

namespace {

// Everything a source may ask for; each source picks its own flags from the events.
constexpr std::uint32_t watchedEvents = IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF | IN_CREATE
                                        | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

} // namespace

DispatchFileWatcher &DispatchFileWatcher::shared()
{
    // Never destroyed: its thread lives until the process exits.
    static DispatchFileWatcher *instance = new DispatchFileWatcher;
    return *instance;
}

DispatchFileWatcher::DispatchFileWatcher()
    : _inotify(inotify_init1(IN_CLOEXEC))
{
    if (_inotify < 0) {
        systemLog(QStringLiteral("*** inotify is not available (%1); file-system sources cannot be made")
                      .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    std::thread([this] { run(); }).detach();
}

int DispatchFileWatcher::add(const std::string &path, const std::shared_ptr<DispatchSource> &source)
{
    if (_inotify < 0)
        return -1;
    std::lock_guard lock(_mutex);
    const int watch = inotify_add_watch(_inotify, path.c_str(), watchedEvents);
    if (watch < 0)
        return -1;
    _watches[watch].push_back({source.get(), source});
    return watch;
}

void DispatchFileWatcher::remove(int watch, const DispatchSource *source)
{
    std::lock_guard lock(_mutex);
    auto it = _watches.find(watch);
    if (it == _watches.end())
        return;
    auto &watchers = it->second;
    watchers.erase(std::remove_if(watchers.begin(), watchers.end(),
                                  [source](const Watcher &watcher) { return watcher.source == source; }),
                   watchers.end());
    if (watchers.empty()) {
        inotify_rm_watch(_inotify, watch);
        _watches.erase(it);
    }
}

void DispatchFileWatcher::run()
{
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t length = read(_inotify, buffer, sizeof buffer);
        if (length <= 0) {
            if (length < 0 && errno == EINTR)
                continue;
            systemLog(QStringLiteral("*** reading file-system events failed (%1); file-system sources stop")
                          .arg(QString::fromLocal8Bit(std::strerror(errno))));
            return;
        }
        for (ssize_t offset = 0; offset < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            offset += ssize_t(sizeof(inotify_event) + event->len);

            std::vector<std::shared_ptr<DispatchSource>> sources;
            {
                std::lock_guard lock(_mutex);
                auto it = _watches.find(event->wd);
                if (it == _watches.end())
                    continue;
                for (const Watcher &watcher : it->second) {
                    if (auto source = watcher.weak.lock())
                        sources.push_back(std::move(source));
                }
                // The kernel dropped the watch (the object is gone or its file system was
                // unmounted): nothing more will come for it.
                if (event->mask & IN_IGNORED)
                    _watches.erase(it);
            }
            for (const auto &source : sources)
                source->fileEvent(event->mask, event->len > 0);
        }
    }
}

} // namespace platform
