// Built into the server only under ThreadSanitizer. Qt starts a child process by a clone
// that shares the address space (CLONE_VM | CLONE_VFORK: the parent waits until the child
// has exec'd). ThreadSanitizer's clone interceptor runs its after-fork handling in such a
// child, which then writes into the parent's own state: the server is taken for a forked
// child, its next thread ends it ("starting new threads after multi-threaded fork") and the
// forking thread is no longer checked. A clone that shares memory goes straight to the C
// library here; any other clone keeps the interceptor.
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
extern "C" int __interceptor_clone(int (*fn)(void*), void* stack, int flags, void* arg,
                                   pid_t* parent_tid, void* tls, pid_t* child_tid);

namespace {

using clone_function = int (*)(int (*)(void*), void*, int, void*, ...);

clone_function libc_clone() {
    static const clone_function found = [] {
        void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
        return libc == nullptr ? nullptr : reinterpret_cast<clone_function>(dlsym(libc, "clone"));
    }();
    return found;
}

}  // namespace

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...) {
    va_list rest;
    va_start(rest, arg);
    pid_t* parent_tid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    pid_t* child_tid = va_arg(rest, pid_t*);
    va_end(rest);
    if ((flags & CLONE_VM) != 0 && libc_clone() != nullptr) {
        // The child runs on this thread's checker state until it execs (the parent waits):
        // what it does to its own descriptors is not this thread's.
        __tsan_ignore_thread_begin();
        const int pid = libc_clone()(fn, stack, flags, arg, parent_tid, tls, child_tid);
        __tsan_ignore_thread_end();
        return pid;
    }
    return __interceptor_clone(fn, stack, flags, arg, parent_tid, tls, child_tid);
}
