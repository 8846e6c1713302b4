// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
//
// What the program's JACK process callbacks do, seen from inside this process: the callbacks are
// registered through a wrapper that marks the thread while one of ours runs, and libc's
// allocator, locks, waits and blocking system calls are defined here too, counting every call
// made while the mark is set before they pass the call on. The server's own work on that thread
// between our callbacks is not counted: it is not ours.
//
// Built without sanitizers only: they define the same functions.

#include "PackageBytes.h"
#include "SimulatedKeyboardProcess.h"
#include "TempFolder.h"
#include "firmware/FirmwareDownloader.h"
#include "firmware/PkgFirmware.h"
#include "midi/MidiFirmwareDownloader.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <linux/futex.h>
#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

extern "C" {
// glibc's own entry points to its allocator. The replacements below call them directly, because a
// lookup with dlsym may itself allocate and would come back into the replacement that asked for
// it.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void __libc_free(void* pointer);
}

namespace {

// Interposed functions have no other way to reach what they count: process-wide by nature.
struct CallbackCalls {
    // What the program asked JACK to call. The address of an entry is given to JACK as the
    // callback's argument, so an entry must never move: hence a fixed array and not a vector that
    // grows.
    struct Registered {
        JackProcessCallback callback = nullptr;
        void* argument = nullptr;
    };
    std::array<Registered, 64> registered{};
    // The next free entry. Entries are not given back, so this counts registrations over the whole
    // life of the process.
    std::atomic<std::size_t> used{0};
    // Completed runs of our callbacks, which show that the zeros expected of the other counters
    // were really put to the test.
    std::atomic<std::uint64_t> runs{0};
    // Calls to malloc, calloc and realloc, and frees of a non-null pointer, so a block taken and
    // given back counts two.
    std::atomic<std::uint64_t> allocations{0};
    std::atomic<std::uint64_t> locks{0};
    std::atomic<std::uint64_t> waits{0};
    // Calls to read, write and syscall(), except for futex wakes.
    std::atomic<std::uint64_t> systemCalls{0};
    std::atomic<std::uint64_t> wakes{0}; // futex wakes: they never block
};

// Its initialisers are all constant, so it is ready before any constructor runs. That matters
// because malloc, which refers to it, can be called that early.
CallbackCalls calls; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
thread_local bool inOurCallback = false;

// The mark belongs to one thread, so work done meanwhile on other threads adds nothing. Relaxed
// order is enough for a plain tally that publishes no other data.
void count(std::atomic<std::uint64_t>& counter) {
    if (inOurCallback)
        counter.fetch_add(1, std::memory_order_relaxed);
}

// JACK calls this in place of the program's callback, with the registered entry as its argument.
// The mark is set just around the real callback, and its result goes back to JACK unchanged.
int marked(jack_nframes_t frames, void* slot) {
    const auto& registered = *static_cast<CallbackCalls::Registered*>(slot);
    inOurCallback = true;
    const int result = registered.callback(frames, registered.argument);
    inOurCallback = false;
    calls.runs.fetch_add(1, std::memory_order_relaxed);
    return result;
}

// The definition these pass on to, kept in a constant-initialised slot: a function-local static's
// guard would wait on a futex through syscall(), which is defined here as well.
template <typename Function> Function next(std::atomic<void*>& slot, const char* name) {
    // Two threads may both find the slot empty and both look the name up. They store the same
    // address, so no lock is needed.
    void* found = slot.load(std::memory_order_acquire);
    if (found == nullptr) {
        // RTLD_NEXT searches the objects loaded after this one, so it finds the library's function
        // and not the replacement of the same name here, which would call itself forever.
        found = dlsym(RTLD_NEXT, name);
        slot.store(found, std::memory_order_release);
    }
    return reinterpret_cast<Function>(found); // NOLINT
}

} // namespace

extern "C" {

// Takes the program's registration in place of libjack's function, keeps the callback and its
// argument in an entry, and registers the marking wrapper with that entry instead.
int jack_set_process_callback(jack_client_t* client, JackProcessCallback callback, void* argument) {
    static std::atomic<void*> slot{nullptr};
    const auto real = next<int (*)(jack_client_t*, JackProcessCallback, void*)>(
        slot, "jack_set_process_callback");
    // The atomic increment gives clients that register at the same time different entries.
    const std::size_t index = calls.used.fetch_add(1);
    // Indexes 0 to 63 are valid. The 65th registration ends the test program rather than write
    // past the array.
    if (index >= calls.registered.size())
        std::abort();
    // The entry is filled before JACK learns of it, since the wrapper reads it on JACK's thread.
    calls.registered[index] = {callback, argument};
    return real(client, &marked, &calls.registered[index]);
}

// The standard library's operator new gets its memory here too, so containers and strings that
// allocate in a callback are counted.
void* malloc(size_t size) {
    count(calls.allocations);
    return __libc_malloc(size);
}

// The underscore keeps the parameter from hiding the count function called in the body.
void* calloc(size_t count_, size_t size) {
    count(calls.allocations);
    return __libc_calloc(count_, size);
}

// Counts one for each call, whether the block grows, shrinks or moves.
void* realloc(void* pointer, size_t size) {
    count(calls.allocations);
    return __libc_realloc(pointer, size);
}

void free(void* pointer) {
    // Freeing null does nothing, so a callback that destroys an empty owner is not charged for it.
    if (pointer != nullptr)
        count(calls.allocations);
    __libc_free(pointer);
}

// Only taking a mutex is counted. Unlocking is not replaced here, so a lock and its unlock add
// one.
int pthread_mutex_lock(pthread_mutex_t* mutex) {
    static std::atomic<void*> slot{nullptr};
    const auto real = next<int (*)(pthread_mutex_t*)>(slot, "pthread_mutex_lock");
    count(calls.locks);
    return real(mutex);
}

// Counts the attempt, whether or not it gets the mutex: a callback that merely tries a lock fails
// the test as well.
int pthread_mutex_trylock(pthread_mutex_t* mutex) {
    static std::atomic<void*> slot{nullptr};
    const auto real = next<int (*)(pthread_mutex_t*)>(slot, "pthread_mutex_trylock");
    count(calls.locks);
    return real(mutex);
}

// The count comes before the real call, so a wait is recorded even while it is still blocked.
int pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex) {
    static std::atomic<void*> slot{nullptr};
    const auto real = next<int (*)(pthread_cond_t*, pthread_mutex_t*)>(slot, "pthread_cond_wait");
    count(calls.waits);
    return real(condition, mutex);
}

int pthread_cond_timedwait(pthread_cond_t* condition, pthread_mutex_t* mutex,
                           const struct timespec* until) {
    static std::atomic<void*> slot{nullptr};
    const auto real = next<int (*)(pthread_cond_t*, pthread_mutex_t*, const struct timespec*)>(
        slot, "pthread_cond_timedwait");
    count(calls.waits);
    return real(condition, mutex, until);
}

int pthread_cond_signal(pthread_cond_t* condition) {
    static std::atomic<void*> slot{nullptr};
    const auto real = next<int (*)(pthread_cond_t*)>(slot, "pthread_cond_signal");
    count(calls.locks); // its waiters' bookkeeping takes the condition's internal lock
    return real(condition);
}

int pthread_cond_broadcast(pthread_cond_t* condition) {
    static std::atomic<void*> slot{nullptr};
    const auto real = next<int (*)(pthread_cond_t*)>(slot, "pthread_cond_broadcast");
    count(calls.locks);
    return real(condition);
}

int nanosleep(const struct timespec* length, struct timespec* left) {
    static std::atomic<void*> slot{nullptr};
    const auto real = next<int (*)(const struct timespec*, struct timespec*)>(slot, "nanosleep");
    count(calls.waits);
    return real(length, left);
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec* length,
                    struct timespec* left) {
    static std::atomic<void*> slot{nullptr};
    const auto real = next<int (*)(clockid_t, int, const struct timespec*, struct timespec*)>(
        slot, "clock_nanosleep");
    count(calls.waits);
    return real(clock, flags, length, left);
}

// A poll with a timeout of zero counts like any other, though it would return at once.
int poll(struct pollfd* fds, nfds_t count_, int timeout) {
    static std::atomic<void*> slot{nullptr};
    const auto real = next<int (*)(struct pollfd*, nfds_t, int)>(slot, "poll");
    count(calls.waits);
    return real(fds, count_, timeout);
}

ssize_t write(int fd, const void* data, size_t size) {
    static std::atomic<void*> slot{nullptr};
    const auto real = next<ssize_t (*)(int, const void*, size_t)>(slot, "write");
    count(calls.systemCalls);
    return real(fd, data, size);
}

ssize_t read(int fd, void* data, size_t size) {
    static std::atomic<void*> slot{nullptr};
    const auto real = next<ssize_t (*)(int, void*, size_t)>(slot, "read");
    count(calls.systemCalls);
    return real(fd, data, size);
}

// Futex operations made through this function, such as those behind the standard library's atomic
// wait and notify, have to be told apart here: a wake is allowed in a callback, a wait is not.
long syscall(long number, ...) { // NOLINT(cppcoreguidelines-pro-type-vararg)
    static std::atomic<void*> slot{nullptr};
    const auto real = next<long (*)(long, ...)>(slot, "syscall");
    std::va_list list;
    va_start(list, number);
    // The number of arguments passed cannot be known here, so six are forwarded, the most a Linux
    // system call takes.
    std::array<long, 6> arguments{};
    for (long& argument : arguments)
        argument = va_arg(list, long); // NOLINT(cppcoreguidelines-pro-type-vararg)
    va_end(list);
    // The futex operation is the second argument, after the address. The mask removes its flags: a
    // private wake is 1 with the flag 128, so 129 becomes 1 and is still seen as a wake.
    const bool wake = number == SYS_futex && ((arguments[1] & FUTEX_CMD_MASK) == FUTEX_WAKE);
    count(wake ? calls.wakes : calls.systemCalls);
    return real(number, arguments[0], arguments[1], arguments[2], arguments[3], arguments[4],
                arguments[5]);
}

} // extern "C"

namespace tesseler::test {
namespace {

// The counters that must not move during a callback. Runs and wakes are left out, as they are
// expected to grow.
struct Counts {
    std::uint64_t allocations, locks, waits, systemCalls;
    friend bool operator==(const Counts&, const Counts&) = default;
};

// Reads the counters one after another, not as a single snapshot, so the tests call it while no
// engine of theirs exists.
Counts now() {
    return {calls.allocations.load(), calls.locks.load(), calls.waits.load(),
            calls.systemCalls.load()};
}

TEST(ProcessCallback, TheCountsSeeWhatACallbackWouldDo) {
    // Without this, a wrapper that never marked the thread would pass the test below.
    const Counts before = now();
    // Sets the mark by hand, so the test's own thread stands in for a callback without a JACK
    // server.
    inOurCallback = true;
    void* block = std::malloc(16);
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_mutex_lock(&mutex);
    pthread_mutex_unlock(&mutex);
    const timespec moment{0, 1000};
    nanosleep(&moment, nullptr);
    std::free(block);
    // Cleared before the checks, so that whatever the test framework does on this thread
    // afterwards is not counted.
    inOurCallback = false;
    const Counts after = now();
    // One for malloc and one for free.
    EXPECT_EQ(after.allocations - before.allocations, 2U);
    EXPECT_EQ(after.locks - before.locks, 1U);
    EXPECT_EQ(after.waits - before.waits, 1U);
}

TEST(ProcessCallback, TakesNoLockAllocatesNothingAndNeverWaitsThroughDiscoveryAndADownload) {
    SimulatedKeyboardProcess sim;
    TempFolder dir;
    constexpr std::size_t blocks = 24;
    const auto image = sampleImage(blocks, 3);
    // Counters are never reset, and the test above leaves two allocations, one lock and one wait
    // in them when it runs first in this process. Only differences from here are meaningful.
    const Counts before = now();
    const std::uint64_t wakesBefore = calls.wakes.load();
    {
        // The engine lives in a block of its own, so the second reading also covers closing down
        // and is taken once the engine is gone.
        FirmwareDownloader engine(std::make_unique<MidiFirmwareDownloader>());
        const auto device = sim.device();
        // Listing the devices is the discovery part of the run. Without the simulated keyboard in
        // the list, the test stops here.
        ASSERT_NE(std::find(engine.devices().begin(), engine.devices().end(), device),
                  engine.devices().end());
        engine.setDevice(device);
        engine.setFirmware(std::make_unique<PkgFirmware>(
            dir.write("sample.pkg", packageBytes(0x07F20000 - 3 * 1024, image))));
        engine.download(*engine.firmware());
        EXPECT_EQ(engine.lastError(), "");
    }
    const Counts after = now();
    ASSERT_EQ(sim.stop(), 0);
    // Every block sent was accepted, so the counts below cover a complete download and not one
    // that ended early.
    EXPECT_EQ(sim.count("frames_accepted"), blocks);
    EXPECT_GT(calls.runs.load(), 0U) << "our process callbacks ran under the wrapper";
    EXPECT_GT(calls.wakes.load(), wakesBefore) << "replies woke their reader";
    EXPECT_EQ(after.allocations - before.allocations, 0U) << "allocations or frees";
    EXPECT_EQ(after.locks - before.locks, 0U) << "mutexes locked or conditions signalled";
    EXPECT_EQ(after.waits - before.waits, 0U) << "sleeps, polls or waits";
    // Wakes have a counter of their own, so those required above do not break this zero.
    EXPECT_EQ(after.systemCalls - before.systemCalls, 0U) << "system calls besides a wake";
}

} // namespace
} // namespace tesseler::test
