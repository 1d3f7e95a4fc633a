# find_package(quarrypak): the imported target quarrypak::quarrypak, the
# shared library with its header quarrypak.h.
include("${CMAKE_CURRENT_LIST_DIR}/quarrypakTargets.cmake")
