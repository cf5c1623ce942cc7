# Warnings for our own code only.
function(morv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # GCC 12 reports std::string assignments and appends as overlapping copies, and optionals and
  # variants as uninitialised once inlined: known false reports of that compiler inside
  # libstdc++'s code, which only bury real warnings.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-restrict -Wno-maybe-uninitialized>)
  endif()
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

# morv_gtest(PREFIX SOURCES ... [DEPS ...] [NO_LEAK_CHECK])
# A GoogleTest executable whose cases become CTest tests named PREFIX<Suite>.<Case>.
# NO_LEAK_CHECK: for tests that load the Vulkan driver, which the loader unloads before the
# sanitizer's leak report, so the driver's allocations cannot be told apart from ours.
function(morv_gtest prefix)
  if(MORV_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "NO_LEAK_CHECK" "" "SOURCES;DEPS" ${ARGN})
  set(exe ${prefix}tests)
  add_executable(${exe} ${ARG_SOURCES})
  target_link_libraries(${exe} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${exe} PRIVATE
    MORV_TESTDATA="${MORV_TESTDATA}" MORV_NPM_DIR="${MORV_NPM_DIR}")
  morv_warnings(${exe})
  if(MORV_SANITIZE AND ARG_NO_LEAK_CHECK)
    gtest_discover_tests(${exe} TEST_PREFIX ${prefix} DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
  else()
    gtest_discover_tests(${exe} TEST_PREFIX ${prefix} DISCOVERY_MODE PRE_TEST)
  endif()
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

# morv_module(NAME [EXCLUDE dir ...] [DEPS ...] [PRIVATE_DEPS ...] [TEST_DEPS ...]
#             [NO_LEAK_CHECK stem ... | ALL])
# One static library from every .cpp below this folder, recursively, except tests, benchmarks,
# fuzz targets, tools/, a main.cpp and the EXCLUDEd subfolders. Every X_test.cpp becomes its own GoogleTest
# executable whose CTest names start with "X_"; every X_bench.cpp a benchmark. NO_LEAK_CHECK
# names the tests (by stem, or ALL) that run without the sanitizer's leak check.
function(morv_module name)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;DEPS;PRIVATE_DEPS;TEST_DEPS;NO_LEAK_CHECK" ${ARGN})
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(sources)
  set(tests)
  set(benches)
  set(fuzzers)
  foreach(f IN LISTS all)
    file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${f})
    set(skip FALSE)
    foreach(ex IN LISTS ARG_EXCLUDE)
      if(rel MATCHES "^${ex}/")
        set(skip TRUE)
      endif()
    endforeach()
    if(skip)
    elseif(f MATCHES "_test\\.cpp$")
      list(APPEND tests ${f})
    elseif(f MATCHES "_bench\\.cpp$")
      list(APPEND benches ${f})
    elseif(f MATCHES "_fuzz\\.cpp$")
      list(APPEND fuzzers ${f})
    elseif(rel MATCHES "(^|/)tools/" OR rel MATCHES "(^|/)main\\.cpp$")
    else()
      list(APPEND sources ${f})
    endif()
  endforeach()
  if(NOT sources)
    return()  # a module whose code has not arrived yet
  endif()
  morv_library(${name} SOURCES ${sources} DEPS ${ARG_DEPS} PRIVATE_DEPS ${ARG_PRIVATE_DEPS})
  foreach(t IN LISTS tests)
    get_filename_component(stem ${t} NAME_WE)
    string(REGEX REPLACE "_test$" "" stem ${stem})
    set(leak)
    if("ALL" IN_LIST ARG_NO_LEAK_CHECK OR stem IN_LIST ARG_NO_LEAK_CHECK)
      set(leak NO_LEAK_CHECK)
    endif()
    morv_gtest(${stem}_ SOURCES ${t} DEPS ${name} ${ARG_TEST_DEPS} ${leak})
  endforeach()
  foreach(b IN LISTS benches)
    get_filename_component(stem ${b} NAME_WE)
    morv_benchmark(${stem} SOURCES ${b} DEPS ${name} ${ARG_TEST_DEPS})
  endforeach()
  foreach(z IN LISTS fuzzers)
    get_filename_component(stem ${z} NAME_WE)
    morv_fuzzer(${stem} SOURCES ${z} DEPS ${name} ${ARG_TEST_DEPS})
  endforeach()
endfunction()

# morv_fuzzer(NAME SOURCES ... [DEPS ...]): with MORV_FUZZ a libFuzzer target in fuzzers/.
# Otherwise the same sources with the replay main of testing/fuzz as NAME_smoke, and a CTest test
# fuzz_smoke_STEM (NAME without its "_fuzz") that runs every seed once, without mutation. The
# seeds are the folder NAME_corpus beside the first source and, when that source has a line
# "// fuzz-seeds: markdown", the Markdown suites (scripts/fuzz reads the same lines).
function(morv_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  list(GET ARG_SOURCES 0 first)
  get_filename_component(dir ${first} DIRECTORY)
  set(corpus)
  if(EXISTS ${dir}/${name}_corpus)
    set(corpus ${dir}/${name}_corpus)
  endif()
  if(MORV_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_compile_definitions(${name} PRIVATE
      MORV_TESTDATA="${MORV_TESTDATA}" MORV_NPM_DIR="${MORV_NPM_DIR}")
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
    if(corpus)
      file(WRITE ${CMAKE_BINARY_DIR}/fuzzers/${name}.seeds "${corpus}\n")
    endif()
    return()
  endif()
  set(exe ${name}_smoke)
  add_executable(${exe} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/testing/fuzz/replay_main.cpp)
  target_link_libraries(${exe} PRIVATE ${ARG_DEPS})
  target_compile_definitions(${exe} PRIVATE
    MORV_TESTDATA="${MORV_TESTDATA}" MORV_NPM_DIR="${MORV_NPM_DIR}")
  target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR})
  morv_warnings(${exe})
  set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz_smoke)
  set(args ${corpus})
  file(STRINGS ${first} suites REGEX "^// fuzz-seeds: markdown")
  if(suites)
    list(APPEND args --suites --gfm ${CMAKE_BINARY_DIR}/platform/markdown/gfm_cases.dat)
  endif()
  string(REGEX REPLACE "_fuzz$" "" stem ${name})
  add_test(NAME fuzz_smoke_${stem} COMMAND ${exe} ${args})
endfunction()
