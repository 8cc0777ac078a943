// The one place that ties the translated microcode to the RSP data memory it runs over.
//
// DMEM belongs to the runtime's RSP task runner, which fills it before each audio task
// (microcode data at 0x000-0xF7F, task record at 0xFC0-0xFFF) and keeps it between tasks.
// Until the runner exposes its memory, the microcode keeps the 4 KiB here with the same
// lifetime (zero at program start, never cleared); the runner then only has to return its
// own array from this function.

#include <cstdint>

#include "aspmain/dmem.hpp"

namespace tarvo::rsp {

namespace {
alignas(16) std::uint8_t dmem_storage[dmem_size];
}  // namespace

std::uint8_t* dmem_base() { return dmem_storage; }

}  // namespace tarvo::rsp
