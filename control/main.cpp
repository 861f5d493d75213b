#include <stdio.h>
#include <stdlib.h>

#include "board/setup.h"
#include "control/process.h"
#include "control/startup.h"
#include "control/uci.h"
#include "platform/input.h"

int main(int argc, char** argv) {
    determine_role(argc, argv);
    streams_init();
    if (!init_tables()) return 1;
    if (!init_shared_block() || !init_hash_tables()) return 1;
    reset_for_new_game(1);
    print_banner();
    for (;;) read_and_dispatch_command(0);
}
