# Installing the archive library: the shared library (package libquarrypak1),
# and what programs are built with (package libquarrypak-dev): the header, the
# static library, the link to the shared one, the pkg-config file, the CMake
# package and the manual page.
get_target_property(quarrypak_version quarrypak_shared VERSION)

install(TARGETS quarrypak_shared EXPORT quarrypak
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT lib NAMELINK_COMPONENT dev)
install(TARGETS quarrypak ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
# Installed stripped (the package, `cmake --install --strip`), the static
# library keeps its symbols and loses its debugging sections, as Debian's own.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug --remove-section=.comment --enable-deterministic-archives
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/libquarrypak.a\"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()" COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/archive/quarrypak.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)

# The pkg-config file names the prefix, which `make install PREFIX=...` and
# CPack choose only when they install: the rest is filled in now, the prefix
# then.
set(pc_prefix "@CMAKE_INSTALL_PREFIX@")
configure_file(quarrypak.pc.in ${generated}/quarrypak.pc.in @ONLY)
install(CODE "configure_file(\"${generated}/quarrypak.pc.in\" \"${generated}/quarrypak.pc\" @ONLY)"
        COMPONENT dev)
install(FILES ${generated}/quarrypak.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# The CMake package finds the library from its own place, under any prefix.
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${generated}/quarrypakConfigVersion.cmake
                                 VERSION ${quarrypak_version} COMPATIBILITY SameMajorVersion)
set(cmake_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/quarrypak)
install(EXPORT quarrypak NAMESPACE quarrypak:: FILE quarrypakTargets.cmake
        DESTINATION ${cmake_package_dir} COMPONENT dev)
install(FILES quarrypakConfig.cmake ${generated}/quarrypakConfigVersion.cmake
        DESTINATION ${cmake_package_dir} COMPONENT dev)

install(FILES ${generated}/quarrypak.3.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT dev)
install(FILES copyright ${generated}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libquarrypak1 COMPONENT lib)
install(FILES copyright ${generated}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libquarrypak-dev COMPONENT dev)

set(CPACK_DEBIAN_LIB_PACKAGE_NAME libquarrypak1)
set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
# The shlibs file comes from CPack; libquarrypak1/ holds the symbols file,
# which says since which version each call exists, and the ldconfig trigger.
# CPack would call ldconfig from postinst and postrm scripts instead: naming
# scripts that do not exist keeps it from writing them (it warns of each as a
# missing file).
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_SOURCE_DIR}/libquarrypak1/symbols ${CMAKE_CURRENT_SOURCE_DIR}/libquarrypak1/triggers
    ${CMAKE_CURRENT_BINARY_DIR}/none/postinst ${CMAKE_CURRENT_BINARY_DIR}/none/postrm)
set(CPACK_DEBIAN_LIB_DESCRIPTION "library that reads and writes RAR 2.x archives
quarrypak lists, extracts and writes single-volume RAR 2.x archives whose
members are stored or compressed with the 2.0 method, optionally under the
2.0 cipher: one member into memory, from a file or from bytes in memory,
every member in one pass, whole or in pieces, and new archives. Any number of
calls may run at once in different threads.
.
This package holds the shared library.")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libquarrypak-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEV_DEPENDS lib)
set(CPACK_DEBIAN_DEV_DESCRIPTION "library that reads and writes RAR 2.x archives (development files)
quarrypak lists, extracts and writes single-volume RAR 2.x archives whose
members are stored or compressed with the 2.0 method, optionally under the
2.0 cipher, from C and C++.
.
This package holds the header, the static library, the pkg-config file, the
CMake package (find_package(quarrypak), target quarrypak::quarrypak) and the
manual page quarrypak(3).")
