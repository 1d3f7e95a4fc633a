# display_bench: the per-frame copy of the surface to the console (32-bit and 5-6-5).
add_executable(display_bench ${CMAKE_CURRENT_LIST_DIR}/display_bench.cpp)
target_link_libraries(display_bench PRIVATE sdl_display benchmark::benchmark)
