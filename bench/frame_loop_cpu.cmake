# The live show in a window on a private virtual X display for 20 seconds
# (FRAME_LOOP_SECONDS to change it): the processor time it took, against the
# target of at most a third of one core.
add_executable(frame_loop_cpu_bench ${CMAKE_CURRENT_LIST_DIR}/frame_loop_cpu_bench.cpp
               ${CMAKE_SOURCE_DIR}/tests/app/xvfb.cpp ${CMAKE_SOURCE_DIR}/tests/content/generated_content.cpp)
target_include_directories(frame_loop_cpu_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/app
                           ${CMAKE_SOURCE_DIR}/tests/content)
target_compile_definitions(frame_loop_cpu_bench PRIVATE TAMBLIN_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(frame_loop_cpu_bench tamblin make-content)
