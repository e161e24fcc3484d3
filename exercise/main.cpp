// The program's entry where the arguments are the system's bytes, read by
// POSIX's conventions.
#include "exercise/program.h"

int main(int argc, char** argv) { return agent::program(argc, argv, agent::conventions::posix); }
