#include "driver/run.hpp"

int main(int argc, char** argv) { return qeb::runQeb(argc, argv); }
