# How the tool, pntg, is linked: its image libraries and the measures that
# make a start of it cheap (archives instead of shared libraries, the OS
# stand-in found by its path, a position-dependent executable, its start-up
# code laid out together). Included by CMakeLists.txt once the targets
# pntg_tool_objects and pntg exist.

# The image libraries are linked in as archives where those are installed,
# with the libraries they need themselves (libtiff: libwebp, Lerc, jbig,
# zstd, lzma, libjpeg, libdeflate, zlib; libarchive: nettle, lz4, bzip2,
# zstd, lzma, zlib): a start of the tool then finds,
# loads and relocates none of them, and a command that reads no TIFF pays
# nothing for libtiff. Dependents come before what they depend on.
set(image_archives)
set(missing_archive FALSE)
foreach(name archive nettle lz4 bz2 tiff webp Lerc jbig zstd lzma jpeg deflate gif png16 z)
  find_library(PNTG_ARCHIVE_${name} NAMES lib${name}.a)
  if(NOT PNTG_ARCHIVE_${name})
    set(missing_archive TRUE)
  endif()
  list(APPEND image_archives ${PNTG_ARCHIVE_${name}})
endforeach()
# The maths library goes in as an archive too: the dynamic loader of a
# 32-bit process makes each of its system calls through the slow int 0x80
# gate (about 7 us each here, against 0.2 us through the vDSO that the C
# library uses), and loading one more library costs nine of them. frexp and
# modf, which the C library also defines, are then bound to it (-lc ahead of
# the -lm that the compiler driver appends), so that no libm.so.6 is needed.
find_library(PNTG_ARCHIVE_m NAMES libm.a)
if(NOT PNTG_ARCHIVE_m)
  set(missing_archive TRUE)
endif()
if(PNTG_STATIC_RUNTIME AND NOT missing_archive)
  target_include_directories(pntg_tool_objects PUBLIC ${PNG_INCLUDE_DIRS} ${JPEG_INCLUDE_DIRS} ${GIF_INCLUDE_DIRS}
                                                      ${TIFF_INCLUDE_DIRS} ${LibArchive_INCLUDE_DIRS})
  target_link_libraries(pntg_tool_objects PUBLIC pntg_encode pntgcore ${image_archives} ${PNTG_ARCHIVE_m} -Wl,-lc Threads::Threads
                                                 ${CMAKE_DL_LIBS})
else()
  target_link_libraries(pntg_tool_objects PUBLIC pntg_encode pntgcore PNG::PNG JPEG::JPEG GIF::GIF TIFF::TIFF ${WEBP_LIBRARY}
                                                 LibArchive::LibArchive Threads::Threads ${CMAKE_DL_LIBS})
endif()
set_target_properties(pntg PROPERTIES BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN")
if(PNTG_STATIC_RUNTIME)
  # The tool finds the OS stand-in beside itself by the path its needed-entry
  # names ($ORIGIN/libpntgsys.so.1), not by a run-path search, which probes
  # eight subfolders (tls/, i686/, sse2/, ...) and then every library's name
  # in the tool's folder at each start. The path is the soname of a twin of
  # the library that only the tool is linked against; at run time the
  # libpntgsys.so.1 beside the tool is loaded, and the module, which needs it
  # by its own name, finds it loaded. --as-needed drops the library's plain
  # name, which the core library brings along. The installed tool lies
  # beside the library as well (lib/pntg), so it needs no run path either.
  add_library(pntgsys_origin SHARED ${SYS_SOURCES})
  target_include_directories(pntgsys_origin PRIVATE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR})
  target_link_libraries(pntgsys_origin PRIVATE Threads::Threads)
  pntg_hide_static_runtime(pntgsys_origin)
  set_target_properties(pntgsys_origin PROPERTIES NO_SONAME ON OUTPUT_NAME pntgsys-origin)
  # The soname reaches the linker through an options file, never a shell,
  # which would take $ORIGIN for one of its variables.
  file(WRITE ${PROJECT_BINARY_DIR}/origin-soname.opt "-soname=$ORIGIN/libpntgsys.so.${PROJECT_VERSION_MAJOR}\n")
  target_link_options(pntgsys_origin PRIVATE "LINKER:@${PROJECT_BINARY_DIR}/origin-soname.opt")
  target_link_libraries(pntg PRIVATE pntgsys_origin)
  target_link_options(pntg PRIVATE -Wl,--as-needed)
  set_target_properties(pntg PROPERTIES SKIP_BUILD_RPATH ON INSTALL_RPATH "")
  # A position-dependent executable: its thousands of relative relocations
  # (most of them the runtime's) are settled at link time, not at each start.
  set_target_properties(pntg PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_link_options(pntg PRIVATE -no-pie)
  # The code a start runs lies together at the head of the tool's text, in
  # the order of cmake/startup-order.txt (scripts/startup-order.sh writes it
  # from the functions that a run of each common command calls): a start
  # then maps a few stretches of pages, not pages scattered over megabytes,
  # each stretch a page fault, which costs microseconds here. Functions the
  # list does not name keep their place; names the code no longer has are
  # passed over. LLVM's linker lays code out by such a list; code and
  # read-only data stay in segments of their own, as GNU ld keeps them.
  # Without that linker the tool is linked as before.
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld PNTG_HAVE_LLD)
  if(PNTG_HAVE_LLD)
    target_compile_options(pntgcore PRIVATE -ffunction-sections)
    target_compile_options(pntg_tool_objects PRIVATE -ffunction-sections)
    target_compile_options(pntg_encode PRIVATE -ffunction-sections)
    target_compile_options(pntg PRIVATE -ffunction-sections)
    set(startup_order ${PROJECT_SOURCE_DIR}/cmake/startup-order.txt)
    target_link_options(pntg PRIVATE -fuse-ld=lld "LINKER:--symbol-ordering-file=${startup_order}"
                        LINKER:--no-warn-symbol-ordering LINKER:-z,separate-code)
    set_property(TARGET pntg APPEND PROPERTY LINK_DEPENDS ${startup_order})
  endif()
endif()
