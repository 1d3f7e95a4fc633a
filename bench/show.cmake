# show_bench: frame composition in the heaviest and a typical show state.
add_executable(show_bench ${CMAKE_CURRENT_LIST_DIR}/show_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/show_states.cpp)
target_link_libraries(show_bench PRIVATE show benchmark::benchmark Threads::Threads)
