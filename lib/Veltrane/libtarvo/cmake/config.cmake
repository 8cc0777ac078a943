# Configuration store, files with backups, program folders, file dialogs and the version record.
find_package(nlohmann_json 3 REQUIRED)
target_link_libraries(tarvo_core PUBLIC nlohmann_json::nlohmann_json tarvo_common)

tarvo_add_gtest(tarvo_config_tests
  SOURCES tests/config_tests.cpp tests/files_tests.cpp tests/folders_tests.cpp tests/version_tests.cpp
  LIBS tarvo_core)
