/*
 * Passes the invocation path to ProgramStart and returns its exit code.
 */
#include "app/Startup.h"

int main(int, char** argv) { return ProgramStart(argv[0]); }
