// Program entry of "Marlow Drake: Pond Panic Tarvoed".
#include <cstdio>

#include "pondpanic/game.hpp"

int main(int, char**) {
    pondpanic::register_game_code();
    std::printf("Marlow Drake: Pond Panic Tarvoed 0.1.17\n");
    return 0;
}
