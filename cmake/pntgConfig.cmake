# find_package(pntg): the MacPaint filter module's support library for
# hosts, as imported targets:
#   pntg::core  libpntgcore.a (C++ inside), with the public headers
#   pntg::sys   libpntgsys.so.1, the OS stand-in shared by host and module
# Both are 32-bit x86: linking either builds the host with -m32 and the SSE
# arithmetic the library was built with. The module itself, libpntg.so, is
# loaded at run time (dlopen): pntg_MODULE is its path in this installed tree.
include(CMakeFindDependencyMacro)
find_dependency(Threads)
include(${CMAKE_CURRENT_LIST_DIR}/pntgTargets.cmake)
get_filename_component(pntg_MODULE ${CMAKE_CURRENT_LIST_DIR}/../../libpntg.so ABSOLUTE)
set_property(TARGET pntg::core APPEND PROPERTY INTERFACE_COMPILE_OPTIONS -m32 -msse2 -mfpmath=sse)
set_property(TARGET pntg::core APPEND PROPERTY INTERFACE_LINK_OPTIONS -m32)
# The library's C++ runtime and what it calls, for hosts written in C.
set_property(TARGET pntg::core APPEND PROPERTY INTERFACE_LINK_LIBRARIES stdc++ m Threads::Threads)
