# Helpers shared by every module folder.

# Library targets are layers: each links only the targets made before it, in the order of
# VOBRA_MODULE_DIRS. Every folder that makes or joins one is recorded, so that
# vobra_check_layers can find links and includes that reach up.
function(_vobra_record_folder name)
  file(RELATIVE_PATH _dir ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY VOBRA_LAYER_FOLDERS "${_dir}")
  set_property(GLOBAL PROPERTY "VOBRA_LAYER_OF_${_dir}" ${name})
endfunction()

# vobra_library(name SOURCES ... [LIBS ...]): one static library, the layer of its folder.
function(vobra_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARG_LIBS)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY VOBRA_LAYERS ${name})
  _vobra_record_folder(${name})
endfunction()

# vobra_library_part(name SOURCES ... [LIBS ...]): a further folder of a library made before.
function(vobra_library_part name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(ARG_SOURCES)
    target_sources(${name} PRIVATE ${ARG_SOURCES})
  endif()
  if(ARG_LIBS)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  endif()
  _vobra_record_folder(${name})
endfunction()

# vobra_symbols(target): writes <binary>.dbg next to the binary after each link,
# the symbol file the crash report names its frames from.
function(vobra_symbols target)
  add_dependencies(${target} vobra_symfile)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND sh -c "nm -C -S --defined-only \"$1\" | \"$2\" \"$1.dbg\"" sh
            $<TARGET_FILE:${target}> $<TARGET_FILE:vobra_symfile>
    VERBATIM)
endfunction()

# vobra_program(name SOURCES ... LIBS ...): a real program with its symbol file.
function(vobra_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  vobra_symbols(${name})
endfunction()

# vobra_test(name SOURCES ... LIBS ...): one GoogleTest binary per module folder.
function(vobra_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # GoogleTest's header is a big part of every test file: it is compiled once, into the
  # precompiled header of vobra_test_pch, which every test binary reuses. That target is
  # compiled with the test binaries' flags (position independent executables, the flags of
  # fixtures, which every test links), or gcc refuses the header.
  if(NOT TARGET vobra_test_pch)
    file(WRITE ${CMAKE_BINARY_DIR}/vobra_test_pch.cpp "// The precompiled header's own translation unit.\n")
    add_library(vobra_test_pch OBJECT ${CMAKE_BINARY_DIR}/vobra_test_pch.cpp)
    target_link_libraries(vobra_test_pch PRIVATE fixtures GTest::gtest Threads::Threads)
    target_precompile_headers(vobra_test_pch PRIVATE <gtest/gtest.h>)
    set_target_properties(vobra_test_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(vobra_test_pch PRIVATE -fPIE)
  endif()
  target_precompile_headers(${name} REUSE_FROM vobra_test_pch)
  # Every test runs in a process of its own: a binary at its link addresses starts without
  # the half million relocations a position-independent one applies first.
  target_link_options(${name} PRIVATE -no-pie)
  vobra_symbols(${name})
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "VOBRA_TEST=1")
endfunction()

# vobra_bench(name SOURCES ... LIBS ...): a Google Benchmark program (built, not run by the tests).
function(vobra_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  add_dependencies(vobra_benches ${name})
endfunction()
