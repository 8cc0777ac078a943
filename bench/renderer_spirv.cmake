# The SPIR-V specialiser against a plain copy of the same module, and the console byte-order
# conversion of framebuffer rows against a plain copy of the same bytes.
find_package(SPIRV-Tools REQUIRED)
add_executable(qx64_spirv_bench renderer_spirv_bench.cpp)
target_link_libraries(qx64_spirv_bench PRIVATE qx64 SPIRV-Tools-static benchmark::benchmark)
