# Helpers shared by every folder: one library target per folder, one test program per test folder.

set(CORVIX_WARNINGS -Wall -Wextra -Wpedantic -Werror
  # GCC 12's optimisers report impossible overlaps, overflows and uninitialised reads inside inlined
  # standard-library code; in optimised builds they stay visible as warnings instead of failing the build.
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<NOT:$<CONFIG:Debug>>>:-Wno-error=restrict$<SEMICOLON>-Wno-error=stringop-overflow$<SEMICOLON>-Wno-error=maybe-uninitialized$<SEMICOLON>-Wno-error=array-bounds>)

# Adds every folder below the given folders that has a CMakeLists.txt (stopping at the first one found
# on each branch: that file adds what lies below it).
function(corvix_add_subdirs)
  foreach(parent IN LISTS ARGN)
    if(NOT IS_ABSOLUTE "${parent}")
      set(parent "${CMAKE_CURRENT_SOURCE_DIR}/${parent}")
    endif()
    file(GLOB children LIST_DIRECTORIES true "${parent}/*")
    list(SORT children)
    foreach(child IN LISTS children)
      if(NOT IS_DIRECTORY "${child}")
        continue()
      elseif(EXISTS "${child}/CMakeLists.txt")
        add_subdirectory("${child}")
      else()
        corvix_add_subdirs("${child}")
      endif()
    endforeach()
  endforeach()
endfunction()

function(corvix_apply_warnings target)
  target_compile_options(${target} PRIVATE ${CORVIX_WARNINGS})
endfunction()

# corvix_library(<name> [DEPS <targets>...] [PRIVATE_DEPS <targets>...])
# Builds every .cpp of the current folder into the static library corvix_<name>.
function(corvix_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources AND NOT ARG_SOURCES)
    # A folder of headers only.
    add_library(corvix_${name} INTERFACE)
    target_include_directories(corvix_${name} INTERFACE "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
    target_link_libraries(corvix_${name} INTERFACE ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
    return()
  endif()
  add_library(corvix_${name} STATIC ${sources} ${ARG_SOURCES})
  target_include_directories(corvix_${name} PUBLIC "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
  target_link_libraries(corvix_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  corvix_apply_warnings(corvix_${name})
endfunction()

# corvix_test(<name> [DEPS <targets>...] [ENVIRONMENT <VAR=value>...])
# Builds every .cpp of the current test folder into test_<name> and registers its cases with CTest, each
# run with the given environment.
function(corvix_test name)
  cmake_parse_arguments(ARG "" "" "DEPS;ENVIRONMENT" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()  # a test folder still being written
  endif()
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} corvix_test_support GTest::gmock GTest::gtest_main)
  corvix_apply_warnings(test_${name})
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ENVIRONMENT "${ARG_ENVIRONMENT}")
endfunction()

# corvix_golden_dirs(<test name>): the test program compares pictures with goldens/ beside its sources and
# writes mismatches into render-output/ of its build folder (tests/support/render/render_fixture.h).
function(corvix_golden_dirs name)
  target_compile_definitions(test_${name} PRIVATE
    CORVIX_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/goldens"
    CORVIX_RENDER_OUTPUT_DIR="${CMAKE_CURRENT_BINARY_DIR}/render-output")
endfunction()

# corvix_bench(<name> [DEPS <targets>...]): a Google Benchmark program from the listed sources.
function(corvix_bench name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark_main)
  corvix_apply_warnings(bench_${name})
endfunction()
