/*
 * Puts a memfd object at a fixed descriptor number in the parent and finds it again by that number
 * in a child. Creation sizes the object, copies its descriptor to the slot and maps it; opening
 * checks the name and size behind the inherited descriptor before mapping. Both clear the
 * SharedMapping first and fill it only after the last step that can fail, so closing a failed
 * mapping does nothing.
 */
#include "platform/shared_memory.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/memfd.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

static int memory_file_create(const char* name, unsigned flags) {
#ifdef SYS_memfd_create
    return (int)syscall(SYS_memfd_create, name, flags);
#else
    errno = ENOSYS;
    return -1;
#endif
}

static void clear_mapping(SharedMapping* mapping) {
    mapping->fd = -1;
    mapping->view = nullptr;
    mapping->bytes = 0;
}

bool shared_memory_create(SharedMapping* mapping, const char* name, size_t bytes, SharedSlot slot,
                          bool huge_pages) {
    clear_mapping(mapping);
    unsigned flags = MFD_CLOEXEC | (huge_pages ? MFD_HUGETLB : 0u);
    int fd = memory_file_create(name, flags);
    if (fd < 0) return false;
    // Only the owner may open it through /proc, whatever the umask.
    if (fchmod(fd, 0600) != 0 || ftruncate(fd, (off_t)bytes) != 0) {
        // close may overwrite errno, from which the caller learns the reason of the failure.
        int saved = errno;
        close(fd);
        errno = saved;
        return false;
    }
    // The copy at the slot has close-on-exec cleared, so children inherit it.
    int target = SHARED_FD_BASE + (int)slot;
    // Whatever was open at the target number is closed and replaced; slot 2, for example, lands on
    // descriptor 102.
    if (dup2(fd, target) < 0) {
        int saved = errno;
        close(fd);
        errno = saved;
        return false;
    }
    close(fd);
    void* view = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, target, 0);
    if (view == MAP_FAILED) {
        int saved = errno;
        close(target);
        errno = saved;
        return false;
    }
    mapping->fd = target;
    mapping->view = view;
    mapping->bytes = bytes;
    return true;
}

bool shared_memory_open(SharedMapping* mapping, const char* name, size_t bytes, SharedSlot slot) {
    clear_mapping(mapping);
    int fd = SHARED_FD_BASE + (int)slot;
    // The descriptor must be the parent's memory file of that name.
    char link_path[64], target[256], expected[256];
    snprintf(link_path, sizeof link_path, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link_path, target, sizeof target - 1);
    if (length < 0) return false;
    // readlink writes no terminator; the byte held back above leaves room for it.
    target[length] = 0;
    int expected_length = snprintf(expected, sizeof expected, "/memfd:%s", name);
    // The kernel shows the link as "/memfd:name (deleted)", so the name must be followed by a
    // space or the end; otherwise "hash" would also match an object called "hash2".
    if (strncmp(target, expected, (size_t)expected_length) != 0 ||
        (target[expected_length] != 0 && target[expected_length] != ' ')) {
        errno = ENOENT;
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) return false;
    if ((size_t)info.st_size < bytes) {
        errno = EINVAL;
        return false;
    }
    bytes = (size_t)info.st_size;
    void* view = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) return false;
    fcntl(fd, F_SETFD, FD_CLOEXEC);  // a child starts no processes of its own
    mapping->fd = fd;
    mapping->view = view;
    mapping->bytes = bytes;
    return true;
}

size_t huge_page_size() {
    FILE* file = fopen("/proc/meminfo", "r");
    if (!file) return 0;
    char line[256];
    unsigned long kilobytes = 0;
    while (fgets(line, sizeof line, file))
        if (sscanf(line, "Hugepagesize: %lu kB", &kilobytes) == 1) break;
    fclose(file);
    // A line of 2048 kB gives 2097152; without such a line kilobytes is still 0 and so is the
    // result.
    return (size_t)kilobytes * 1024;
}

void shared_memory_close(SharedMapping* mapping) {
    if (mapping->view) munmap(mapping->view, mapping->bytes);
    if (mapping->fd >= 0) close(mapping->fd);
    clear_mapping(mapping);
}
