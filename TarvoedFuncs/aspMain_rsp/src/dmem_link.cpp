// The one place that ties the translated microcode to the RSP data memory it runs over: the
// runtime's DMEM, which its task runner fills before each audio task (microcode data at
// 0x000-0xF7F, task record at 0xFC0-0xFFF) and keeps between tasks.

#include <cstdint>

#include "aspmain/dmem.hpp"
#include "tarvo/rsp_registry.hpp"

namespace tarvo::rsp {

std::uint8_t* dmem_base() { return dmem; }

}  // namespace tarvo::rsp
