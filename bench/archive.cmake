# archive_bench: the decoder against zlib's inflate on the same bytes, and
# the cipher the way the packed-data reader uses it.
find_package(ZLIB REQUIRED)
add_executable(archive_bench ${CMAKE_CURRENT_LIST_DIR}/archive_bench.cpp)
target_link_libraries(archive_bench PRIVATE quarrypak benchmark::benchmark ZLIB::ZLIB Threads::Threads)
target_compile_definitions(archive_bench PRIVATE TAMBLIN_FIXTURES_DIR="${TAMBLIN_FIXTURES_DIR}")
