// Entry points that stand in the code tables for the console library's cartridge (PI) and
// controller-pak routines; the work is the runtime's (cartridge DMA and the pak file system).
#include "tarvo/dma.hpp"
#include "tarvo/kit.hpp"
#include "tarvo/pak.hpp"

using namespace tarvo::kit;

// a0 request block and a1 priority are not used; transfers are served at once.
TARVO_ENTRY(osPiStartDma_tarvo) {
    const std::uint32_t direction = arg_u32(ctx, 2);
    const std::uint32_t device_address = arg_u32(ctx, 3);
    const std::uint32_t rdram_address = arg_u32(rdram, ctx, 4);
    const std::uint32_t size = arg_u32(rdram, ctx, 5);
    const std::uint32_t queue = arg_u32(rdram, ctx, 6);
    set_ret(ctx, static_cast<std::uint32_t>(
                     tarvo::pi_start_dma(rdram, direction, device_address, rdram_address, size, queue)));
}

TARVO_ENTRY(osCartRomInit_tarvo) { set_ret(ctx, tarvo::cart_rom_init(rdram)); }

// There is no PI manager thread: every transfer runs on the thread that starts it.
TARVO_ENTRY(osCreatePiManager_tarvo) {}

TARVO_ENTRY(osEPiRawStartDma_tarvo) { tarvo::report_epi_raw_start_dma_called(); }

// Translated code brackets its own PI register accesses with these; nothing needs locking.
TARVO_ENTRY(__osPiGetAccess_tarvo) {}
TARVO_ENTRY(__osPiRelAccess_tarvo) {}

TARVO_ENTRY(osPfsInitPak_tarvo) {
    set_ret(ctx, static_cast<std::uint32_t>(tarvo::pak::osPfsInitPak(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1), arg_s32(ctx, 2))));
}
TARVO_ENTRY(osPfsChecker_tarvo) { set_ret(ctx, static_cast<std::uint32_t>(tarvo::pak::osPfsChecker(rdram, arg_u32(ctx, 0)))); }
TARVO_ENTRY(osPfsFreeBlocks_tarvo) {
    set_ret(ctx, static_cast<std::uint32_t>(tarvo::pak::osPfsFreeBlocks(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1))));
}
TARVO_ENTRY(osPfsNumFiles_tarvo) {
    set_ret(ctx, static_cast<std::uint32_t>(
                     tarvo::pak::osPfsNumFiles(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1), arg_u32(ctx, 2))));
}
TARVO_ENTRY(osPfsFileState_tarvo) {
    set_ret(ctx, static_cast<std::uint32_t>(
                     tarvo::pak::osPfsFileState(rdram, arg_u32(ctx, 0), arg_s32(ctx, 1), arg_u32(ctx, 2))));
}
TARVO_ENTRY(osPfsFindFile_tarvo) {
    set_ret(ctx, static_cast<std::uint32_t>(tarvo::pak::osPfsFindFile(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1),
                                                                      arg_u32(ctx, 2), arg_u32(ctx, 3),
                                                                      arg_u32(rdram, ctx, 4), arg_u32(rdram, ctx, 5))));
}
TARVO_ENTRY(osPfsAllocateFile_tarvo) {
    set_ret(ctx, static_cast<std::uint32_t>(tarvo::pak::osPfsAllocateFile(
                     rdram, arg_u32(ctx, 0), arg_u32(ctx, 1), arg_u32(ctx, 2), arg_u32(ctx, 3), arg_u32(rdram, ctx, 4),
                     arg_s32(rdram, ctx, 5), arg_u32(rdram, ctx, 6))));
}
TARVO_ENTRY(osPfsDeleteFile_tarvo) {
    set_ret(ctx, static_cast<std::uint32_t>(tarvo::pak::osPfsDeleteFile(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1),
                                                                        arg_u32(ctx, 2), arg_u32(ctx, 3),
                                                                        arg_u32(rdram, ctx, 4))));
}
TARVO_ENTRY(osPfsReadWriteFile_tarvo) {
    set_ret(ctx, static_cast<std::uint32_t>(tarvo::pak::osPfsReadWriteFile(
                     rdram, arg_u32(ctx, 0), arg_s32(ctx, 1), static_cast<std::uint8_t>(arg_u32(ctx, 2)),
                     arg_s32(ctx, 3), arg_s32(rdram, ctx, 4), arg_u32(rdram, ctx, 5))));
}
