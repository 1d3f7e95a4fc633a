# The whole show rendered off-line with --render null, pictures and module made
# by the generator: how many times faster than real time it runs.
add_executable(render_bench ${CMAKE_CURRENT_LIST_DIR}/render_bench.cpp)
target_link_libraries(render_bench PRIVATE benchmark::benchmark Threads::Threads)
target_compile_definitions(render_bench PRIVATE TAMBLIN_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(render_bench tamblin make-content)
