# Helpers that keep each folder's CMakeLists short: a subsystem library is every
# .cpp file of its folder, a test program is one *_test.cpp file, a benchmark
# program is one .cpp file under bench/.

# DEPS reach the library's users too; PRIVATE_DEPS (Qt and curl inside
# platform) are linked in but their headers stay out of the users' reach.
#
# The sanitizer build links the subsystems as shared objects: its hundred and
# fifty test programs would otherwise each carry a copy of every instrumented
# library (over 100 MB apiece, some 10 GB a build). The layering is the same.
function(quelda_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(QUELDA_SANITIZE)
    add_library(${name} SHARED ${sources})
  else()
    add_library(${name} STATIC ${sources})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# One test program per source file, so that a fault in one file's build never
# hides the results of the others.
function(quelda_tests folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
  foreach(src ${sources})
    get_filename_component(stem ${src} NAME_WE)
    set(target ${folder}_${stem})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} quelda_test_support GTest::gtest GTest::gmock)
    # The environment goes in through env(1) in front of the program:
    # gtest_discover_tests spreads a list-valued ENVIRONMENT property over
    # separate property arguments, so only its first variable would reach
    # the tests.
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "env;${QUELDA_TEST_ENV}")
    gtest_discover_tests(${target}
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${folder})
  endforeach()
endfunction()

function(quelda_benchmarks)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(src ${sources})
    get_filename_component(stem ${src} NAME_WE)
    add_executable(bench_${stem} ${src})
    target_link_libraries(bench_${stem} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  endforeach()
endfunction()
