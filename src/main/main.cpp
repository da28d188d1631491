#include "main/run.h"

int main(int argc, char** argv) { return RunQuelvo(argc, argv); }
