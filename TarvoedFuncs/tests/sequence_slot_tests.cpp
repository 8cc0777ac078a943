#include "audio_manager_fixture.hpp"
