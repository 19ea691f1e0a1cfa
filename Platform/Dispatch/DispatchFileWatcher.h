#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class DispatchSource;

// One inotify instance and one thread for every file-system source of the process. Sources
// register the path of what they watch; the thread hands each event to the sources of its
// watch.
class DispatchFileWatcher
{
public:
    static DispatchFileWatcher &shared();

    // Answers the watch, or -1 when the path cannot be watched.
    int add(const std::string &path, const std::shared_ptr<DispatchSource> &source);
    void remove(int watch, const DispatchSource *source);

private:
    DispatchFileWatcher();
    void run();

    struct Watcher
    {
        const DispatchSource *source;
        std::weak_ptr<DispatchSource> weak;
    };

    int _inotify = -1;
    std::mutex _mutex;
    std::map<int, std::vector<Watcher>> _watches;
};

} // namespace platform
