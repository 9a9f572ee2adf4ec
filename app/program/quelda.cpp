// The program "quelda".

#include "app/Program.h"

int main(int argc, char** argv) { return Program::Run(argc, argv); }
