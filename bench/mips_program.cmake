# One MIPS program three ways: translated by the live translator, under qemu's MIPS user mode,
# and built natively for the host. The MIPS code is built here with the cross compiler; without
# it (or without qemu-mips) the rows that need it are skipped with a note.
if(TARGET n64tarvo)
  set(mips_dir ${CMAKE_CURRENT_SOURCE_DIR}/mips)
  set(mips_out ${CMAKE_CURRENT_BINARY_DIR}/mips_program)
  find_program(TARVO_MIPS_GCC mips-linux-gnu-gcc)
  find_program(TARVO_MIPS_LD mips-linux-gnu-ld)
  find_program(TARVO_MIPS_OBJCOPY mips-linux-gnu-objcopy)
  find_program(TARVO_MIPS_NM mips-linux-gnu-nm)
  find_program(TARVO_QEMU_MIPS qemu-mips)

  add_executable(n64tarvo_mips_bench ${CMAKE_CURRENT_SOURCE_DIR}/mips_program_bench.cpp ${mips_dir}/kernels.c)
  # The native row is the same C at -O2, in its own translation unit so nothing is inlined.
  set_source_files_properties(${mips_dir}/kernels.c PROPERTIES COMPILE_OPTIONS "-O2")
  target_include_directories(n64tarvo_mips_bench PRIVATE ${PROJECT_SOURCE_DIR}/lib/Veltrane/N64Tarvo/tests)
  target_link_libraries(n64tarvo_mips_bench PRIVATE n64tarvo tarvo_platform benchmark::benchmark)

  if(TARVO_MIPS_GCC AND TARVO_MIPS_LD AND TARVO_MIPS_OBJCOPY AND TARVO_MIPS_NM)
    set(mips_flags -O2 -march=vr4300 -mabi=32 -mno-abicalls -fno-pic -G0 -mno-check-zero-division
                   -ffreestanding -fno-builtin -EB)
    add_custom_command(OUTPUT ${mips_out}/kernels.o ${mips_out}/console.bin ${mips_out}/console.syms
                              ${mips_out}/qemu_program
      COMMAND ${CMAKE_COMMAND} -E make_directory ${mips_out}
      COMMAND ${TARVO_MIPS_GCC} ${mips_flags} -c ${mips_dir}/kernels.c -o ${mips_out}/kernels.o
      # Console build: the kernels at the translator's usual code address.
      COMMAND ${TARVO_MIPS_LD} -EB -Ttext=0x80100000 -e kernel_mulrem ${mips_out}/kernels.o -o ${mips_out}/console.elf
      COMMAND ${TARVO_MIPS_OBJCOPY} -O binary -j .text ${mips_out}/console.elf ${mips_out}/console.bin
      COMMAND ${TARVO_MIPS_NM} -S --defined-only ${mips_out}/console.elf > ${mips_out}/console.syms
      # qemu build: a static freestanding program around the same object.
      COMMAND ${TARVO_MIPS_GCC} ${mips_flags} -c ${mips_dir}/qemu_main.c -o ${mips_out}/qemu_main.o
      COMMAND ${TARVO_MIPS_GCC} ${mips_flags} -c ${mips_dir}/qemu_start.S -o ${mips_out}/qemu_start.o
      COMMAND ${TARVO_MIPS_GCC} -EB -mabi=32 -nostdlib -static -no-pie -Wl,-e,__start ${mips_out}/qemu_start.o
              ${mips_out}/qemu_main.o ${mips_out}/kernels.o -o ${mips_out}/qemu_program
      DEPENDS ${mips_dir}/kernels.c ${mips_dir}/qemu_main.c ${mips_dir}/qemu_start.S
      COMMENT "Building the MIPS benchmark program")
    add_custom_target(n64tarvo_mips_program DEPENDS ${mips_out}/console.bin ${mips_out}/qemu_program)
    add_dependencies(n64tarvo_mips_bench n64tarvo_mips_program)
    target_compile_definitions(n64tarvo_mips_bench PRIVATE
      TARVO_MIPS_CONSOLE_BIN="${mips_out}/console.bin" TARVO_MIPS_CONSOLE_SYMS="${mips_out}/console.syms"
      TARVO_MIPS_QEMU_PROGRAM="${mips_out}/qemu_program")
    if(TARVO_QEMU_MIPS)
      target_compile_definitions(n64tarvo_mips_bench PRIVATE TARVO_QEMU_MIPS="${TARVO_QEMU_MIPS}")
    endif()
  endif()
endif()
