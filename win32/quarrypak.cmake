# The archive library's tool and tests in the Windows build (included at the
# end of win32/CMakeLists.txt): quarrypak.exe beside the program in the
# build folder, the archive and packer unit tests under Wine, and the tool
# under Wine on a table of hostile names and more (quarrypak_names_test.sh),
# compared with the native tool of ../build when that is there.
add_subdirectory(${CMAKE_SOURCE_DIR}/tools/quarrypak ${CMAKE_BINARY_DIR}/tools/quarrypak)
set_target_properties(quarrypak_tool PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# Console program; arguments come in as UTF-16 (wmain).
target_link_options(quarrypak_tool PRIVATE -municode)

if(BUILD_TESTING)
  find_package(GTest REQUIRED)
  find_package(Threads REQUIRED)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/archive ${CMAKE_BINARY_DIR}/tests/archive)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/pack ${CMAKE_BINARY_DIR}/tests/pack)

  # The archives of the names test come from the tests' archive writer,
  # built for Windows and run under Wine like the tool.
  add_executable(names_archives names_archives.cpp)
  target_link_libraries(names_archives PRIVATE archive_test_support)
  set_target_properties(names_archives PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME quarrypak_exe_hostile_names
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/quarrypak_names_test.sh
                   $<TARGET_FILE:quarrypak_tool> $<TARGET_FILE:names_archives>
                   ${CMAKE_BINARY_DIR}/names-test ${TAMBLIN_FIXTURES_DIR} ${CMAKE_SOURCE_DIR}/build
                   ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(quarrypak_exe_hostile_names PROPERTIES TIMEOUT 300)
  add_test(NAME quarrypak_exe_imports_only_system_dlls
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/imports_test.sh $<TARGET_FILE:quarrypak_tool>)
  set_tests_properties(quarrypak_exe_imports_only_system_dlls PROPERTIES TIMEOUT 60)
endif()
