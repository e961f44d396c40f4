#include "driver/run.hpp"
#include "platform/command_line.hpp"

int main(int argc, char** argv) { return qeb::runWithCommandLine(argc, argv, qeb::runQeb); }
