// DDS files of texture packs: the header, the upload layout it implies and the copy of every
// level's rows into an upload buffer of the layout's size.

#include <cstdint>
#include <span>
#include <vector>

#include "qx64/textures/dds.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    QX64::DDSInfo info;
    if (QX64::readDDSHeader(file, info)) return 0;
    QX64::DDSLayout layout;
    if (!QX64::computeDDSLayout(info, size, layout)) return 0;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(layout.bufferSize));
    QX64::copyDDSMips(layout, file, buffer.data());
    return 0;
}
