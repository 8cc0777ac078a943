// The per-frame update and submit callbacks, the clear colour and the focus list.
#include "modes_fixture.hpp"
namespace {
using namespace modes_test;
}  // namespace
