/*
 * Holds the marks against which node_count_step measures this process's local_nodes.
 */
#include "search/node.h"

uint64_t nodes_flushed;
uint64_t nodes_at_last_poll;
