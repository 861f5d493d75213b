/*
 * Prepares the process for its role, then enters the endless command loop.
 */
#include "control/startup.h"

int main(int argc, char** argv) {
    start_up(argc, argv);
    run_engine();
}
