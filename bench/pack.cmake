# build/bench/pack_bench: packing speed and packed sizes beside zlib and xz.
find_package(ZLIB REQUIRED)
pkg_check_modules(LZMA REQUIRED IMPORTED_TARGET liblzma)
add_executable(pack_bench ${CMAKE_CURRENT_LIST_DIR}/pack_bench.cpp)
target_link_libraries(pack_bench PRIVATE quarrypak benchmark::benchmark Threads::Threads ZLIB::ZLIB PkgConfig::LZMA)
target_compile_definitions(pack_bench PRIVATE TAMBLIN_FIXTURES_DIR="${TAMBLIN_FIXTURES_DIR}")
