# The display-list interpreter's generated microcode database: the rows are written at build
# time from renderer/tools/gbi_database.tables by the generator, which checks their counts.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(QX64_GBI_TABLES ${CMAKE_CURRENT_SOURCE_DIR}/tools/gbi_database.tables)
set(QX64_GBI_GENERATOR ${CMAKE_CURRENT_SOURCE_DIR}/tools/generate_gbi_database.py)
set(QX64_GENERATED_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated)
set(QX64_GBI_INCLUDE ${QX64_GENERATED_DIR}/gbi_database_table.inc)
add_custom_command(
  OUTPUT ${QX64_GBI_INCLUDE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QX64_GENERATED_DIR}
  COMMAND Python3::Interpreter ${QX64_GBI_GENERATOR} ${QX64_GBI_TABLES} ${QX64_GBI_INCLUDE}
  DEPENDS ${QX64_GBI_GENERATOR} ${QX64_GBI_TABLES}
  COMMENT "Generating the microcode database rows"
  VERBATIM)
target_sources(qx64 PRIVATE ${QX64_GBI_INCLUDE})
target_include_directories(qx64 PRIVATE ${QX64_GENERATED_DIR})
