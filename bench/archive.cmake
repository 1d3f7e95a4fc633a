# archive_bench: the decoder against zlib's and libdeflate's inflate on the
# same bytes (text, the fixtures' wave, the default content's pictures, which
# it makes with make-content), and the cipher the way the packed-data reader
# uses it.
find_package(ZLIB REQUIRED)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
add_executable(archive_bench ${CMAKE_CURRENT_LIST_DIR}/archive_bench.cpp)
target_link_libraries(archive_bench PRIVATE quarrypak benchmark::benchmark ZLIB::ZLIB PkgConfig::LIBDEFLATE
  Threads::Threads)
target_compile_definitions(archive_bench PRIVATE TAMBLIN_FIXTURES_DIR="${TAMBLIN_FIXTURES_DIR}"
  TAMBLIN_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(archive_bench make-content)
