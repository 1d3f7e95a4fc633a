# build/bench/walk_bench: one walk over archives of many members.
add_executable(walk_bench ${CMAKE_CURRENT_LIST_DIR}/walk_bench.cpp)
target_link_libraries(walk_bench PRIVATE quarrypak benchmark::benchmark Threads::Threads)
