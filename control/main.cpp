#include <stdio.h>
#include <stdlib.h>

#include "board/setup.h"
#include "control/process.h"
#include "control/startup.h"

int main(int argc, char** argv) {
    determine_role(argc, argv);
    if (!init_tables()) return 1;
    reset_for_new_game(1);
    // The command reader takes over here; until then input is read and dropped.
    char line[4096];
    while (fgets(line, sizeof line, stdin)) {
    }
    return 0;
}
