/*
 * Checks named memory objects that are held by a descriptor at a fixed number, SHARED_FD_BASE plus
 * the slot. One call creates and maps the object; another finds it by slot, compares name and
 * size, maps it and closes the descriptor. Child processes reach the object through the inherited
 * descriptor, which the tests confirm by running a shell.
 */
#include <gtest/gtest.h>

#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/shared_memory.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace {

// Output of a shell command run as a child process (inheriting descriptors).
std::string run_child(const std::string& command) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return "pipe failed";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    pid_t pid;
    int rc = posix_spawn(&pid, "/bin/sh", &actions, nullptr, (char* const*)argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copy of the write end before reading. Otherwise the pipe would
    // never report its end, and the loop would wait for ever after the child had finished.
    close(pipe_fds[1]);
    std::string out;
    char buffer[256];
    ssize_t n;
    while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, (size_t)n);
    close(pipe_fds[0]);
    // Without a successful spawn pid holds no child to wait for.
    if (rc == 0) waitpid(pid, nullptr, 0);
    return out;
}

TEST(SharedMemory, CreateThenOpenSeesTheSameBytes) {
    SharedMapping created, opened;
    ASSERT_TRUE(shared_memory_create(&created, "VESK_TEST_1", 1 << 20, SLOT_PV_HASH));
    EXPECT_EQ(created.fd, SHARED_FD_BASE + SLOT_PV_HASH);
    unsigned char* bytes = (unsigned char*)created.view;
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[(1 << 20) - 1], 0);
    bytes[12345] = 0xA5;
    ASSERT_TRUE(shared_memory_open(&opened, "VESK_TEST_1", 1 << 20, SLOT_PV_HASH));
    EXPECT_EQ(((unsigned char*)opened.view)[12345], 0xA5);
    shared_memory_close(&opened);
    // Opening closed the slot; nothing is left to open.
    EXPECT_FALSE(shared_memory_open(&opened, "VESK_TEST_1", 1 << 20, SLOT_PV_HASH));
    EXPECT_EQ(opened.view, nullptr);
    // The creator's view stays valid after the descriptor went.
    EXPECT_EQ(bytes[12345], 0xA5);
    // Opening has already closed the slot's descriptor, so only the view is left to release.
    munmap(created.view, created.bytes);
}

TEST(SharedMemory, OpenChecksNameAndSize) {
    SharedMapping created, opened;
    ASSERT_TRUE(shared_memory_create(&created, "VESK_TEST_22", 4096, SLOT_HASH));
    // The created name ends in 22, so this name is a prefix of it and the next one extends it.
    // Both must fail, which takes a comparison of the whole name.
    EXPECT_FALSE(shared_memory_open(&opened, "VESK_TEST_2", 4096, SLOT_HASH));
    EXPECT_FALSE(shared_memory_open(&opened, "VESK_TEST_222", 4096, SLOT_HASH));
    EXPECT_FALSE(shared_memory_open(&opened, "VESK_TEST_22", 8192, SLOT_HASH));
    EXPECT_FALSE(shared_memory_open(&opened, "VESK_TEST_22", 4096, SLOT_MATERIAL));
    EXPECT_EQ(opened.view, nullptr);
    EXPECT_EQ(opened.fd, -1);
    shared_memory_close(&created);
}

TEST(SharedMemory, OnlyTheOwnerMayOpenIt) {
    // A umask can only remove permission bits. With 0 the mode read back is the one the creation
    // asked for, not one narrowed by the environment.
    const mode_t old_mask = umask(0);
    SharedMapping created;
    ASSERT_TRUE(shared_memory_create(&created, "VESK_TEST_5", 4096, SLOT_MAGIC));
    umask(old_mask);
    struct stat info;
    ASSERT_EQ(fstat(created.fd, &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    shared_memory_close(&created);
}

TEST(SharedMemory, ChildProcessesInheritTheObjectButNoFileRemains) {
    SharedMapping created;
    ASSERT_TRUE(shared_memory_create(&created, "VESK_TEST_3", 4096, SLOT_SHARED_BLOCK));
    std::string seen = run_child("readlink /proc/$$/fd/" + std::to_string(SHARED_FD_BASE + SLOT_SHARED_BLOCK));
    // Linux shows a memfd as a link to "/memfd:" plus its name, followed by more text, so only the
    // start is compared. rfind with position 0 matches at the beginning or not at all.
    EXPECT_EQ(seen.rfind("/memfd:VESK_TEST_3", 0), 0u) << seen;
    EXPECT_EQ(run_child("ls /dev/shm 2>/dev/null | grep VESK_TEST_3"), "");
    shared_memory_close(&created);
}

TEST(SharedMemory, LargeObjectsDoNotDependOnDevShm) {
    // Larger than the 64 MiB that containers often give /dev/shm; touching
    // every page would fault if the object lived there.
    const size_t bytes = (size_t)96 << 20;
    SharedMapping created;
    ASSERT_TRUE(shared_memory_create(&created, "VESK_TEST_4", bytes, SLOT_HASH));
    // Writing to each page makes the system supply real memory; mapping alone would only reserve
    // addresses.
    memset(created.view, 0x5A, bytes);
    EXPECT_EQ(((unsigned char*)created.view)[bytes - 1], 0x5A);
    shared_memory_close(&created);
}

}  // namespace
