// Built into the test executables of ThreadSanitizer builds only.
//
// QProcess starts its child with clone(CLONE_VM | CLONE_VFORK): the child runs on the parent's
// memory, on the parent thread's stack and thread-local storage, until it calls exec. GCC 12's
// ThreadSanitizer intercepts clone and treats every clone as a fork, so its child-side
// bookkeeping lands in the parent: once threads exist, the parent thread stays ignored (its
// races go unreported) and the next thread the process starts aborts the run ("starting new
// threads after multi-threaded fork"). A whole test binary starts processes and threads in
// turn, so it could not run under the sanitizer.
//
// Clones that share memory go straight to the C library, as they did before the sanitizer
// intercepted clone; the child only prepares file descriptors and execs. Every other clone
// still goes through the sanitizer.

#include <cstdarg>

#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

namespace {

using CloneFunction = int (*)(int (*)(void *), void *, int, void *, ...);

CloneFunction cLibraryClone()
{
    static const auto function = [] {
        void *library = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
        return reinterpret_cast<CloneFunction>(library ? dlsym(library, "clone") : nullptr);
    }();
    return function;
}

CloneFunction sanitizerClone()
{
    static const auto function = reinterpret_cast<CloneFunction>(dlsym(RTLD_NEXT, "clone"));
    return function;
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
    if (!target)
        target = sanitizerClone();
    return target(function, stack, flags, argument, parentTid, tls, childTid);
}
