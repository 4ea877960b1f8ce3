// The program entry: the host starts the machine, then the game runs on it.
#include "machine/run.h"

int main(int argc, char** argv) {
    return machine::run_program(argc, argv);
}
