# Helpers shared by the folders' CMakeLists.txt files.

# pellora_library(NAME DIR [DEPS ...]): a static library of every .cpp and .c
# below DIR (the folder's own sources), linked to DEPS.
function(pellora_library name)
  cmake_parse_arguments(PL "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(ex ${PL_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  if(NOT srcs)
    set(srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${PL_DEPS})
endfunction()

# pellora_test(NAME SOURCES ... LIBS ...): one GoogleTest program whose
# cases CTest lists one by one.
function(pellora_test name)
  cmake_parse_arguments(PT "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${PT_SOURCES})
  target_link_libraries(${name} PRIVATE ${PT_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    PELLORA_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures"
    PELLORA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "PELLORA_DRIVER=headless")
endfunction()

# pellora_bench(NAME SOURCES ... LIBS ...): a Google Benchmark program,
# built with everything else and run by hand.
function(pellora_bench name)
  cmake_parse_arguments(PB "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${PB_SOURCES})
  target_link_libraries(${name} PRIVATE ${PB_LIBS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()
