/*
 * Hands the command line to runQuorrin and returns its exit code.
 */
#include "app/QuorrinMain.h"

int main(int argc, char** argv) {
    return runQuorrin(argc, argv);
}
