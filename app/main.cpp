/*
 * Passes the command line to runMurivo and returns its exit code.
 */
#include "app/Application.h"

int main(int argc, char** argv) {
    return murivo::runMurivo(argc, argv);
}
