#pragma once
// Test support for the audio microcode: the task builder plus a console RAM image.

#include <gtest/gtest.h>

#include "task_builder.hpp"
#include "tarvo/kit_testing.hpp"

namespace asp_test {
using tarvo::kit::testing::ConsoleRam;
}  // namespace asp_test
