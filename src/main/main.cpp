// Program entry. Registers the game's code tables; the runtime start is not built yet.
#include <cstdio>

#include "tarvo/overlays.hpp"
#include "tarvoed/tables.hpp"

int main(int, char**) {
    std::printf("Marlow Drake: Pond Panic Tarvoed 0.1.17\n");
    tarvoed::register_code_tables();
    tarvo::overlays::prepare_sections();
    std::printf("Code tables registered (%zu code sections). The game runtime is not built yet.\n",
                tarvo::overlays::code_sections().size());
    return 0;
}
