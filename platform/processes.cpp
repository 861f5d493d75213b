/*
 * Starts copies of the running program as child processes, watches and ends them, and works out
 * which processors they may use. The parent records its ignored signals first, because the spawn
 * step reads that set. The spawned copy gets the parent's id and its own index as arguments, and
 * the become-child step ties its life to that parent and sheds inherited descriptors. The
 * processor functions share one set type, filled in ascending order from the affinity mask or from
 * a kernel list text.
 */
#include "platform/processes.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// What the engine's own set-up changes (SIGPIPE) must not reach the
// children, what the engine was started with must.
static sigset_t ignored_at_start;

// Has to run before the engine alters any signal disposition, or those changes would be recorded
// as inherited ones. A null new action makes sigaction a pure query.
void processes_note_ignored_signals() {
    sigemptyset(&ignored_at_start);
    for (int sig = 1; sig < NSIG; sig++) {
        struct sigaction action;
        if (sigaction(sig, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) sigaddset(&ignored_at_start, sig);
    }
}

// Returns 0 or an error number; each step runs only while rc is still 0.
int process_spawn_child(int32_t parent_id, int32_t index, pid_t* pid) {
    char parent_text[16], index_text[16];
    snprintf(parent_text, sizeof parent_text, "%d", (int)parent_id);
    snprintf(index_text, sizeof index_text, "%d", (int)index);
    char program[] = "/proc/self/exe";
    // The child's name in process lists is the executable's own path.
    char path[1024];
    // readlink adds no terminating zero, so one byte is held back for it.
    ssize_t length = readlink(program, path, sizeof path - 1);
    if (length <= 0) length = snprintf(path, sizeof path, "%s", program);
    path[length] = 0;
    char role[] = "child";
    char* argv[] = {path, role, parent_text, index_text, nullptr};

    posix_spawn_file_actions_t actions;
    int rc = posix_spawn_file_actions_init(&actions);
    if (rc) return rc;
    // Descriptor 0 is opened for reading, 1 and 2 for writing, so a child cannot take the parent's
    // input or mix into its output.
    for (int fd = 0; fd < 3 && !rc; fd++)
        rc = posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
    posix_spawnattr_t attributes;
    int rc_attr = posix_spawnattr_init(&attributes);
    if (!rc && !rc_attr) {
        sigset_t to_default;
        // An ignored signal stays ignored across exec, so every signal is reset except those
        // ignored at the start.
        sigfillset(&to_default);
        for (int sig = 1; sig < NSIG; sig++)
            if (sigismember(&ignored_at_start, sig) == 1) sigdelset(&to_default, sig);
        rc = posix_spawnattr_setsigdefault(&attributes, &to_default);
        if (!rc) rc = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        if (!rc) rc = posix_spawn(pid, program, &actions, &attributes, argv, environ);
    } else if (!rc) {
        rc = rc_attr;
    }
    if (!rc_attr) posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return rc;
}

// Closes every descriptor but 0-2 and [keep_from, keep_to]: the parent's
// other descriptors (a GUI's pipes among them) must not live on in a child.
static void close_inherited_descriptors(int keep_from, int keep_to) {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return;
    int own = dirfd(dir);
    // Numbers are gathered first and closed afterwards, since closing during the scan would change
    // the directory being read.
    int fds[1024];
    int n = 0;
    while (struct dirent* entry = readdir(dir)) {
        int fd = atoi(entry->d_name);
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9' || fd < 3 || fd == own) continue;
        if (fd >= keep_from && fd <= keep_to) continue;
        if (n < 1024) fds[n++] = fd;
    }
    closedir(dir);
    for (int i = 0; i < n; i++) close(fds[i]);
}

// The death signal follows the thread that spawned the child, so that thread must outlive it. On
// false the descriptors are still untouched.
bool process_become_child(int32_t parent_id, int keep_from, int keep_to) {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return false;
    // The parent may have ended before the death signal was armed.
    if (getppid() != (pid_t)parent_id) return false;
    setpriority(PRIO_PROCESS, 0, 19);
    close_inherited_descriptors(keep_from, keep_to);
    return true;
}

// Zero or a negative pid would make kill address whole process groups, hence the early return.
void process_terminate_and_reap(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// An exited child that has not been reaped shows as Z and counts as ended. Unclear failures report
// running.
ProcessRun process_run_state(pid_t pid) {
    char path[32], text[512];
    snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ESRCH ? PROCESS_ENDED : PROCESS_RUNS;
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return n == 0 || errno == ESRCH ? PROCESS_ENDED : PROCESS_RUNS;
    text[n] = 0;
    // "pid (name) state ...": the name may hold blanks and parentheses.
    const char* close_paren = strrchr(text, ')');
    // With "12 (a) b) T 1" the last parenthesis is the one before T, giving stopped.
    if (!close_paren || close_paren[1] != ' ') return PROCESS_RUNS;
    switch (close_paren[2]) {
        case 'T':
        case 't': return PROCESS_STOPPED;
        case 'Z':
        case 'X': return PROCESS_ENDED;
        default: return PROCESS_RUNS;
    }
}

void processors_allowed(ProcessorSet* set) {
    set->count = 0;
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) != 0) {
        // Without the mask the process runs where the system puts it: one
        // processor is the safe count.
        set->count = 1;
        set->cpus[0] = 0;
        return;
    }
    for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
        if (CPU_ISSET(cpu, &mask)) set->cpus[set->count++] = cpu;
}

// "0-2,5" gives 0, 1, 2, 5; duplicates merge through seen, and "3-1" or empty text fails. On
// failure count is 0.
bool processor_list_parse(const char* text, ProcessorSet* set) {
    set->count = 0;
    bool seen[CPU_SETSIZE] = {};
    const char* p = text;
    while (*p && *p != '\n') {
        char* end;
        long first = strtol(p, &end, 10);
        if (end == p || first < 0 || first >= CPU_SETSIZE) return false;
        long last = first;
        p = end;
        if (*p == '-') {
            last = strtol(p + 1, &end, 10);
            if (end == p + 1 || last < first || last >= CPU_SETSIZE) return false;
            p = end;
        }
        for (long cpu = first; cpu <= last; cpu++) seen[cpu] = true;
        if (*p == ',') p++;
        else if (*p && *p != '\n') return false;
    }
    for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
        if (seen[cpu]) set->cpus[set->count++] = cpu;
    return set->count > 0;
}

// With cpus {0, 4} and siblings "0,4" the result is true; with {0, 1} it is false. The search
// starts at j = 1 because the first processor is its own sibling.
bool processors_share_first_core(const ProcessorSet* set) {
    if (set->count < 2) return false;
    char path[96], text[4096];
    snprintf(path, sizeof path, "/sys/devices/system/cpu/cpu%d/topology/thread_siblings_list", (int)set->cpus[0]);
    FILE* file = fopen(path, "r");
    if (!file) return false;
    bool read = fgets(text, sizeof text, file) != nullptr;
    fclose(file);
    static ProcessorSet siblings;
    if (!read || !processor_list_parse(text, &siblings)) return false;
    for (int32_t i = 0; i < siblings.count; i++)
        for (int32_t j = 1; j < set->count; j++)
            if (siblings.cpus[i] == set->cpus[j]) return true;
    return false;
}

// Binds the calling thread; an empty list yields an empty mask, which the kernel refuses.
bool processors_pin(const int32_t* cpus, int32_t count) {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    for (int32_t i = 0; i < count; i++) CPU_SET(cpus[i], &mask);
    return sched_setaffinity(0, sizeof mask, &mask) == 0;
}
