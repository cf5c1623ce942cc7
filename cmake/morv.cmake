# Warnings for our own code only.
function(morv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# morv_library(NAME SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# A static library whose headers are included from the project root ("core/model/model.hpp").
function(morv_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  morv_warnings(${name})
endfunction()

# morv_gtest(PREFIX SOURCES ... [DEPS ...])
# A GoogleTest executable whose cases become CTest tests named PREFIX<Suite>.<Case>.
function(morv_gtest prefix)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(exe ${prefix}tests)
  add_executable(${exe} ${ARG_SOURCES})
  target_link_libraries(${exe} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${exe} PRIVATE
    MORV_TESTDATA="${MORV_TESTDATA}" MORV_NPM_DIR="${MORV_NPM_DIR}")
  morv_warnings(${exe})
  gtest_discover_tests(${exe} TEST_PREFIX ${prefix} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "MORV_TESTDATA=${MORV_TESTDATA}")
endfunction()

# morv_benchmark(NAME SOURCES ... [DEPS ...]): a Google Benchmark executable run by `make bench`.
function(morv_benchmark name)
  if(NOT MORV_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(${name} PRIVATE
    MORV_TESTDATA="${MORV_TESTDATA}" MORV_NPM_DIR="${MORV_NPM_DIR}")
  morv_warnings(${name})
  # `make bench` runs everything in this folder
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks)
endfunction()
