# cmake --install: the tool keeps its build-folder shape, the executable, the
# module and the OS stand-in in one folder (lib/pntg), which it finds by its
# own place; bin/pntg links to it. Hosts get the headers, libpntgcore.a,
# links to the two shared libraries in lib/, a pkg-config file and a CMake
# package (find_package(pntg): pntg::core and pntg::sys), the example host
# with a CMake project for it (share/pntg/examples), and the tool its man page
# and bash completion. Release builds install their programs and libraries
# stripped of everything but what loading them needs.
if(CMAKE_BUILD_TYPE STREQUAL "Release" OR CMAKE_BUILD_TYPE STREQUAL "MinSizeRel")
  install(CODE "set(CMAKE_INSTALL_DO_STRIP ON)")
endif()
install(TARGETS pntg RUNTIME DESTINATION lib/pntg)
install(TARGETS pntg_module LIBRARY DESTINATION lib/pntg)
set_target_properties(pntgcore PROPERTIES EXPORT_NAME core)
set_target_properties(pntgsys PROPERTIES EXPORT_NAME sys)
install(TARGETS pntgsys EXPORT pntgTargets LIBRARY DESTINATION lib/pntg)
install(TARGETS pntgcore EXPORT pntgTargets ARCHIVE DESTINATION lib)
install(DIRECTORY include/pntg DESTINATION include)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/pntg.pc DESTINATION lib/pkgconfig)

include(CMakePackageConfigHelpers)
install(EXPORT pntgTargets NAMESPACE pntg:: DESTINATION lib/cmake/pntg)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/pntgConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES cmake/pntgConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/pntgConfigVersion.cmake
        DESTINATION lib/cmake/pntg)

install(FILES examples/minimal_host.c DESTINATION share/pntg/examples)
install(FILES examples/installed/CMakeLists.txt DESTINATION share/pntg/examples)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/pntg.1 DESTINATION share/man/man1)
install(FILES scripts/pntg-completion.bash DESTINATION share/bash-completion/completions RENAME pntg)
install(CODE [[
  set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  file(MAKE_DIRECTORY "${root}/bin")
  file(CREATE_LINK ../lib/pntg/pntg "${root}/bin/pntg" SYMBOLIC)
  foreach(name libpntg.so libpntgsys.so)
    file(CREATE_LINK pntg/${name} "${root}/lib/${name}" SYMBOLIC)
    file(CREATE_LINK pntg/${name}.1 "${root}/lib/${name}.1" SYMBOLIC)
  endforeach()
]])
