// Program entry of "Marlow Drake: Pond Panic Tarvoed".
#include "pondpanic/startup.hpp"

int main(int argc, char** argv) { return pondpanic::program_main(argc, argv); }
