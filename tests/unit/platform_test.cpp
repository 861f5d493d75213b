#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "control/process.h"
#include "control/startup.h"
#include "control/uci.h"
#include "platform/processes.h"
#include "platform/clock.h"
#include "platform/futex.h"
#include "search/hash.h"
#include "search/split.h"
#include "support/sanitizer.h"

namespace {

// Memory that forked processes share, as the engine's processes share the
// shared block.
template <typename T> T* shared_anonymous() {
    // Has to be called before the fork, so that parent and child see the same pages. The object
    // starts zeroed for the plain structs used here; the caller checks for null and unmaps it with
    // the same size.
    void* p = mmap(nullptr, sizeof(T), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : new (p) T();
}

// Runs body in a forked process (killed after 20 s) and returns its exit code.
template <typename Body> int in_child_process(Body body) {
    pid_t pid = fork();
    if (pid == 0) {
        alarm(20);
        // _exit skips the exit handlers and stream buffers copied from the test program, which the
        // parent still has to run and flush itself.
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by signal is reported as 128 plus its number, so a body stopped by the alarm (signal
    // 14) gives 142.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(Futex, WaitsOnlyWhileTheWordHoldsTheValue) {
    int32_t word = 5;
    // Another value already: no sleep at all.
    EXPECT_TRUE(futex_wait_while(&word, 4, -1));
    EXPECT_FALSE(futex_wait_while(&word, 5, 0));
    const uint64_t start = tick_count();
    EXPECT_FALSE(futex_wait_while(&word, 5, 30));
    EXPECT_GE(tick_count() - start, 25u);
    futex_wake_one(&word);  // nobody sleeps: nothing happens
    EXPECT_EQ(word, 5);
}

TEST(Futex, WakesASleeperInAnotherProcess) {
    struct Shared {
        int32_t word;
        int32_t woken;
    };
    Shared* shared = shared_anonymous<Shared>();
    ASSERT_NE(shared, nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        alarm(20);
        while (__atomic_load_n(&shared->word, __ATOMIC_SEQ_CST) == 0) futex_wait_while(&shared->word, 0, -1);
        __atomic_store_n(&shared->woken, 1, __ATOMIC_SEQ_CST);
        _exit(0);
    }
    usleep(100000);  // the sleeper is asleep on the word by now
    EXPECT_EQ(__atomic_load_n(&shared->woken, __ATOMIC_SEQ_CST), 0);
    __atomic_store_n(&shared->word, 1, __ATOMIC_SEQ_CST);
    futex_wake_one(&shared->word);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(shared->woken, 1);
    munmap(shared, sizeof(Shared));
}

// A forked process stands for another engine process: it has an id of its own.
void become_own_process() { own_process_id = (int32_t)getpid(); }

TEST(SplitLock, AdmitsOneProcessAtATime) {
    struct Shared {
        SplitLock lock;
        int32_t inside;
        int32_t overlaps;
        int64_t counter;
    };
    Shared* shared = shared_anonymous<Shared>();
    ASSERT_NE(shared, nullptr);
    const int processes = 4, rounds = 20000;
    std::vector<pid_t> pids;
    for (int p = 0; p < processes; p++) {
        pid_t pid = fork();
        if (pid == 0) {
            alarm(60);
            become_own_process();
            for (int i = 0; i < rounds; i++) {
                split_lock_take(&shared->lock);
                if (__atomic_fetch_add(&shared->inside, 1, __ATOMIC_SEQ_CST) != 0)
                    __atomic_fetch_add(&shared->overlaps, 1, __ATOMIC_SEQ_CST);
                // A plain read-modify-write: lost updates show a broken lock.
                volatile int64_t* counter = &shared->counter;
                *counter = *counter + 1;
                __atomic_fetch_sub(&shared->inside, 1, __ATOMIC_SEQ_CST);
                split_lock_release(&shared->lock);
            }
            _exit(0);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(shared->overlaps, 0);
    EXPECT_EQ(shared->counter, (int64_t)processes * rounds);
    // Released by everyone: nobody counted, no holder.
    EXPECT_EQ(shared->lock.waiters, 0);
    EXPECT_EQ(shared->lock.holder, 0);
    munmap(shared, sizeof(Shared));
}

TEST(SplitLock, ChildThatDiesHoldingItDoesNotHangTheParent) {
    SplitLock* lock = shared_anonymous<SplitLock>();
    ASSERT_NE(lock, nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        become_own_process();
        split_lock_take(lock);
        _exit(0);  // dies with the lock
    }
    siginfo_t info;
    waitid(P_PID, (id_t)pid, &info, WEXITED | WNOWAIT);
    alarm(20);
    split_lock_take(lock);
    split_lock_release(lock);
    // Still one at a time after the holder's death: the next take and
    // release pass as well.
    split_lock_take(lock);
    split_lock_release(lock);
    alarm(0);
    waitpid(pid, nullptr, 0);
    munmap(lock, sizeof(SplitLock));
}

// A holder that does not run its part any more, however it stopped: the
// waiter gets the lock, the stopped holder is ended, and the lock goes on
// admitting one process at a time with its count right. A holder that runs
// (also one that sleeps, or is slow) is waited for, however long.
TEST(SplitLock, AHolderThatStoppedIsEndedAndALiveOneWaitedFor) {
    struct Shared {
        SplitLock lock;
        int32_t held;      // the holder has the lock
        int32_t released;  // a live holder has let go of it
    };
    enum How { IS_STOPPED, IS_KILLED, SLEEPS, SPINS };
    struct Case {
        const char* what;
        How how;
        bool ended;  // the holder is ended for it
    };
    const Case cases[] = {
        {"the holder is stopped (SIGSTOP)", IS_STOPPED, true},
        {"the holder is killed", IS_KILLED, true},
        {"the holder sleeps 400 ms with it", SLEEPS, false},
        {"the holder computes 400 ms with it", SPINS, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Shared* shared = shared_anonymous<Shared>();
        ASSERT_NE(shared, nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            alarm(20);
            become_own_process();
            split_lock_take(&shared->lock);
            __atomic_store_n(&shared->held, 1, __ATOMIC_SEQ_CST);
            if (c.how == SLEEPS) usleep(400000);
            if (c.how == SPINS)
                for (const uint64_t start = tick_count(); tick_count() - start < 400;) {
                }
            if (c.how == IS_STOPPED || c.how == IS_KILLED) pause();
            __atomic_store_n(&shared->released, 1, __ATOMIC_SEQ_CST);
            split_lock_release(&shared->lock);
            _exit(0);
        }
        while (!__atomic_load_n(&shared->held, __ATOMIC_SEQ_CST)) usleep(1000);
        if (c.how == IS_STOPPED) kill(pid, SIGSTOP);
        if (c.how == IS_KILLED) kill(pid, SIGKILL);
        alarm(20);
        const uint64_t start = tick_count();
        split_lock_take(&shared->lock);
        const uint64_t waited = tick_count() - start;
        EXPECT_EQ(__atomic_load_n(&shared->released, __ATOMIC_SEQ_CST), c.ended ? 0 : 1)
            << "two processes inside the lock";
        EXPECT_EQ(shared->lock.holder, own_process_id);
        EXPECT_EQ(shared->lock.waiters, 1);
        split_lock_release(&shared->lock);
        EXPECT_EQ(shared->lock.waiters, 0);
        EXPECT_EQ(shared->lock.holder, 0);
        // Taken and released again at once: nothing of the holder is left.
        split_lock_take(&shared->lock);
        split_lock_release(&shared->lock);
        alarm(0);
        if (c.ended) {
            EXPECT_LT(waited, 2000u) << "waited for an ended holder";
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (c.how == IS_STOPPED) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        }
        if (!c.ended) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        munmap(shared, sizeof(Shared));
    }
}

// The parent is never ended: while it is stopped, the engine is, and a child
// waits for it.
TEST(SplitLock, AStoppedParentIsWaitedFor) {
    SplitLock* lock = shared_anonymous<SplitLock>();
    ASSERT_NE(lock, nullptr);
    split_lock_take(lock);
    const int32_t parent = own_process_id;
    ASSERT_EQ(object_id, parent);
    pid_t pid = fork();
    if (pid == 0) {
        alarm(20);
        become_own_process();
        split_lock_take(lock);
        const bool after_release = __atomic_load_n(&lock->waiters, __ATOMIC_SEQ_CST) == 1;
        split_lock_release(lock);
        _exit(after_release ? 0 : 1);
    }
    // The child cannot tell a stopped parent from this one: it sees the
    // parent's id and waits.
    usleep(300000);
    EXPECT_EQ(kill(pid, 0), 0);
    EXPECT_EQ(__atomic_load_n(&lock->holder, __ATOMIC_SEQ_CST), parent);
    split_lock_release(lock);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    munmap(lock, sizeof(SplitLock));
}

TEST(Processes, RunStateOfStoppedEndedAndLiveProcesses) {
    pid_t pid = fork();
    if (pid == 0) {
        alarm(20);
        pause();
        _exit(0);
    }
    EXPECT_EQ(process_run_state(getpid()), PROCESS_RUNS);
    EXPECT_EQ(process_run_state(pid), PROCESS_RUNS);  // asleep in pause()
    kill(pid, SIGSTOP);
    siginfo_t info;
    waitid(P_PID, (id_t)pid, &info, WSTOPPED);
    EXPECT_EQ(process_run_state(pid), PROCESS_STOPPED);
    kill(pid, SIGKILL);
    waitid(P_PID, (id_t)pid, &info, WEXITED | WNOWAIT);
    EXPECT_EQ(process_run_state(pid), PROCESS_ENDED);  // a zombie
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(process_run_state(pid), PROCESS_ENDED);  // gone
}

TEST(Processors, PinsFollowTheIndexOverTheAllowedSet) {
    struct Case {
        std::vector<int32_t> allowed;
        std::vector<int32_t> pins;  // processor of process 0, 1, 2, ...
    };
    // Even counts give the entries at places 0, 2, 4 first and then those at 1, 3, 5. Wrapping
    // does not simply start over: with five processors index 5 takes the second entry and the
    // first returns at index 9, while with two, indexes 2 to 15 all take the second.
    const Case cases[] = {
        {{0, 1, 2, 3}, {0, 2, 1, 3}},
        {{0, 1, 2, 3, 4, 5, 6, 7}, {0, 2, 4, 6, 1, 3, 5, 7}},
        // Only the allowed processors are named, in their order.
        {{4, 5, 6, 7}, {4, 6, 5, 7}},
        {{1, 3, 8, 9, 12, 20}, {1, 8, 12, 3, 9, 20}},
        // Odd counts run in order; indexes past the count wrap.
        {{0, 1, 2, 3, 4}, {0, 1, 2, 3, 4, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1}},
        {{2, 5}, {2, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},
        {{7}, {7, 7}},
    };
    for (const Case& c : cases) {
        ProcessorSet set;
        set.count = (int32_t)c.allowed.size();
        for (int32_t i = 0; i < set.count; i++) set.cpus[i] = c.allowed[i];
        for (int32_t index = 0; index < (int32_t)c.pins.size(); index++)
            EXPECT_EQ(processor_for_index(&set, index), c.pins[index]) << "allowed " << c.allowed.size()
                                                                        << " index " << index;
    }
}

TEST(Processors, ListsInTheKernelsFormat) {
    struct Case {
        const char* text;
        bool valid;
        std::vector<int32_t> cpus;
    };
    // Ranges may come in any order, but the result is ascending. A closing newline is accepted; an
    // empty text, a falling range, an empty item and a number that is too large are refused.
    const Case cases[] = {
        {"0-3\n", true, {0, 1, 2, 3}},
        {"5", true, {5}},
        {"0,8", true, {0, 8}},
        {"10-11,0,3-4", true, {0, 3, 4, 10, 11}},
        {"", false, {}},
        {"3-1", false, {}},
        {"x", false, {}},
        {"1,,2", false, {}},
        {"99999", false, {}},
    };
    for (const Case& c : cases) {
        ProcessorSet set;
        EXPECT_EQ(processor_list_parse(c.text, &set), c.valid) << c.text;
        if (!c.valid) continue;
        EXPECT_EQ(std::vector<int32_t>(set.cpus, set.cpus + set.count), c.cpus) << c.text;
    }
}

size_t own_address_space() {
    FILE* file = fopen("/proc/self/status", "r");
    char line[256];
    size_t kilobytes = 0;
    while (file && fgets(line, sizeof line, file))
        if (sscanf(line, "VmSize: %zu kB", &kilobytes) == 1) break;
    if (file) fclose(file);
    // Stays 0 if the file cannot be opened or has no VmSize line.
    return kilobytes * 1024;
}

// In a process of its own, under an address-space limit of `headroom` bytes
// above what it uses without its main hash: asks for a main hash of 1 GB and
// reports what it got.
int32_t hash_entries_under_limit(size_t headroom) {
    int32_t* result = shared_anonymous<int32_t>();
    if (!result) return -1;
    // A child is used because a lowered hard limit cannot normally be raised again, and because
    // the changed hash settings then vanish with it.
    int code = in_child_process([&] {
        const rlim_t limit = own_address_space() - hash_mapping.bytes + headroom;
        struct rlimit rl = {limit, limit};
        if (setrlimit(RLIMIT_AS, &rl) != 0) return 2;
        hash_entry_count = 1 << 26;
        hash_realloc_pending = 1;
        if (!init_hash_tables()) return 3;
        // For a power of two, count - 4 clears the two lowest bits: 65536 gives 65532, so a masked
        // index starts a group of four and the last group ends with the table.
        if (hash_mask != hash_entry_count - 4) return 4;
        // The whole table is there to be used.
        hash_table[0].key_low = 1;
        hash_table[hash_entry_count - 1].key_low = 1;
        *result = hash_entry_count;
        return 0;
    });
    // Failures come back negative, so they cannot be taken for a size: -3 means that the tables
    // could not be set up.
    int32_t entries = code == 0 ? *result : -code;
    munmap(result, sizeof(int32_t));
    return entries;
}

TEST(MainHash, HalvesUntilItMapsUnderAMemoryLimit) {
    if (sanitized_build) GTEST_SKIP() << "the sanitizers' shadow memory ignores address-space limits";
    const int32_t entries = hash_entries_under_limit((size_t)100 << 20);
    EXPECT_GE(entries, 1 << 16);
    EXPECT_LT(entries, 1 << 26);
    // If 1 << 26 entries fill 1 GB, one takes 16 bytes; 1 << 22 entries (64 MB) fit into the 100
    // MB, 1 << 23 (128 MB) do not.
    EXPECT_LE((size_t)entries * sizeof(HashEntry), (size_t)100 << 20);
    EXPECT_EQ(entries & (entries - 1), 0) << entries;
}

TEST(MainHash, NeverBelowItsSmallestSize) {
    if (sanitized_build) GTEST_SKIP() << "the sanitizers' shadow memory ignores address-space limits";
    // Without headroom the setup must still succeed with the smallest table, and not report
    // failure.
    EXPECT_EQ(hash_entries_under_limit(0), MIN_HASH_ENTRIES);
}

}  // namespace
