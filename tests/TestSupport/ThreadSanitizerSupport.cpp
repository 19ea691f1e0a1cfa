// Built into the test executables, and the helper programs they start, of ThreadSanitizer builds
// only. Qt and GLib are not built with the sanitizer; the functions below keep them from breaking or
// flooding its checks.

#include <cstdarg>
#include <cstring>

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <sys/types.h>

extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();

namespace {

template<typename Function>
Function nextDefinition(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// --- Child processes ------------------------------------------------------------------------
//
// QProcess starts its child with clone(CLONE_VM | CLONE_VFORK): the child runs on the parent's
// memory, on the parent thread's stack and thread-local storage, until it calls exec. GCC 12's
// ThreadSanitizer intercepts clone and treats every clone as a fork, so its child-side
// bookkeeping lands in the parent: once threads exist, the parent thread stays ignored (its
// races go unreported) and the next thread the process starts aborts the run ("starting new
// threads after multi-threaded fork"). Clones that share memory go straight to the C library,
// as they did before the sanitizer intercepted clone; the child only prepares file descriptors
// and execs. Every other clone still goes through the sanitizer.

using CloneFunction = int (*)(int (*)(void *), void *, int, void *, ...);

CloneFunction cLibraryClone()
{
    static const auto function = [] {
        void *library = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
        return reinterpret_cast<CloneFunction>(library ? dlsym(library, "clone") : nullptr);
    }();
    return function;
}

// --- Threads Qt and GLib start for themselves -----------------------------------------------
//
// Qt starts threads of its own (its thread pool, which painting splits large fills over, the
// network access thread, the D-Bus thread) and so does GLib under it; only their code runs
// there, and it hands memory to and from those threads under locks the sanitizer cannot see,
// mostly in unexported functions that no suppression can name. The sanitizer ignores the memory
// accesses of such threads but still follows their locks. Threads our code starts are
// std::threads, started from the C++ library, and stay fully checked, as does Qt's code on them
// and on the main thread. (A QThread of our own would be ignored too.)

bool startedByQtOrGLib(const void *caller)
{
    Dl_info info;
    if (!dladdr(caller, &info) || !info.dli_fname)
        return false;
    const char *name = std::strrchr(info.dli_fname, '/');
    name = name ? name + 1 : info.dli_fname;
    return std::strncmp(name, "libQt6", 6) == 0 || std::strncmp(name, "libglib-2.0.so", 14) == 0;
}

struct ThreadStart
{
    void *(*routine)(void *);
    void *argument;
};

void *runIgnored(void *raw)
{
    const ThreadStart start = *static_cast<ThreadStart *>(raw);
    delete static_cast<ThreadStart *>(raw);
    __tsan_ignore_thread_begin();
    void *result = start.routine(start.argument);
    // A thread that ends while ignored is reported as an error.
    __tsan_ignore_thread_end();
    return result;
}

} // namespace

extern "C" int clone(int (*function)(void *), void *stack, int flags, void *argument, ...) noexcept
{
    // The optional arguments are read as the C library reads them: it passes on all three
    // and the kernel looks only at those the flags ask for.
    va_list rest;
    va_start(rest, argument);
    auto *parentTid = va_arg(rest, pid_t *);
    auto *tls = va_arg(rest, void *);
    auto *childTid = va_arg(rest, pid_t *);
    va_end(rest);

    CloneFunction target = (flags & CLONE_VM) ? cLibraryClone() : nullptr;
    if (!target) {
        static const auto sanitizerClone = nextDefinition<CloneFunction>("clone");
        target = sanitizerClone;
    }
    return target(function, stack, flags, argument, parentTid, tls, childTid);
}

extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attributes, void *(*routine)(void *),
                              void *argument) noexcept
{
    using CreateFunction = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
    static const auto sanitizerCreate = nextDefinition<CreateFunction>("pthread_create");
    if (!startedByQtOrGLib(__builtin_return_address(0)))
        return sanitizerCreate(thread, attributes, routine, argument);
    auto *start = new ThreadStart{routine, argument};
    const int result = sanitizerCreate(thread, attributes, &runIgnored, start);
    if (result != 0)
        delete start;
    return result;
}
