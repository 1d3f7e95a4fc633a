# How much faster than real time the offline backend renders a module.
add_executable(music_offline_bench ${CMAKE_CURRENT_LIST_DIR}/music_offline_bench.cpp)
target_link_libraries(music_offline_bench PRIVATE music benchmark::benchmark Threads::Threads)
