// ktr7: the KTR-7 from the command line, for scripts, logging and monitoring (tool.h).
#include "tool.h"

int main(int argc, char **argv) {
    return ktr7cli::RunTool(argc, argv);
}
