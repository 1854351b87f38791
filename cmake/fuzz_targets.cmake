# The fuzz targets: one per fuzz/*.cpp but the replay driver, each built
# twice from the same declaration: as a libFuzzer program by the fuzz preset
# (fuzz_NAME, fuzz/CMakeLists.txt) and, in every other build, as a replay of
# its corpus run by ctest (replay_NAME, tests/CMakeLists.txt).
file(GLOB PNTG_FUZZ_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/*.cpp)
list(FILTER PNTG_FUZZ_SOURCES EXCLUDE REGEX "replay_main\\.cpp$")

# pntg_fuzz_program(TARGET SOURCE...): a program of a fuzz target's code.
# Each runs in-process over in-memory I/O; the encode target loads the
# built module as pntg does.
function(pntg_fuzz_program target)
  add_executable(${target} ${ARGN})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE pntg_filter_objects pntg_tool_objects pntgcore)
  target_compile_definitions(${target} PRIVATE PNTG_MODULE_PATH="$<TARGET_FILE:pntg_module>")
  add_dependencies(${target} pntg_module)
endfunction()
