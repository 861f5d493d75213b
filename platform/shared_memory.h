// Named shared memory that a parent creates and its children map.
//
// Each object is an anonymous memory file (memfd) carrying the object's name.
// The parent keeps it at a fixed descriptor number, which child processes
// inherit; nothing is left in any file system, so an object disappears with
// the last process that holds it, however that process ends, and no object
// depends on the size of /dev/shm.
#pragma once

#include <cstddef>

// Descriptor numbers at which the parent leaves each object for its children.
enum SharedSlot {
    SLOT_SHARED_BLOCK = 0,
    SLOT_SEMAPHORES = 1,
    SLOT_MATERIAL = 2,
    SLOT_MAGIC = 3,
    SLOT_HASH = 4,
    SLOT_PV_HASH = 5,
    SHARED_SLOT_COUNT = 6,
};
const int SHARED_FD_BASE = 100;

struct SharedMapping {
    int fd;       // the object's descriptor (its slot), -1 when none
    void* view;   // the mapped view, null when none
    size_t bytes;
};

// Parent: creates the object `name` of `bytes` bytes (zero-filled), maps it and
// keeps it at the descriptor of `slot`. With huge_pages the object asks for
// huge pages and fails when the system has none to give. Returns false (and
// leaves the mapping empty) when any step fails; errno tells why.
bool shared_memory_create(SharedMapping* mapping, const char* name, size_t bytes, SharedSlot slot,
                          bool huge_pages = false);

// Child: maps the object that the parent left at the descriptor of `slot`,
// after checking that it carries `name` and holds at least `bytes` bytes.
// The whole object is mapped (a huge-page object is rounded up to whole
// huge pages).
bool shared_memory_open(SharedMapping* mapping, const char* name, size_t bytes, SharedSlot slot);

// The system's default huge-page size in bytes, the unit in which huge-page
// objects are made; 0 when the system tells none.
size_t huge_page_size();

// Unmaps the view and closes the descriptor; the object ends once no process
// holds it.
void shared_memory_close(SharedMapping* mapping);
