# Shared build helpers.

set(BRIVEL_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# brivel_library(NAME [SHARED|STATIC] SOURCES ... LIBS ...)
function(brivel_library name)
  cmake_parse_arguments(A "SHARED;STATIC" "" "SOURCES;LIBS" ${ARGN})
  if(A_SHARED)
    add_library(${name} SHARED ${A_SOURCES})
  else()
    add_library(${name} STATIC ${A_SOURCES})
  endif()
  target_compile_options(${name} PRIVATE ${BRIVEL_WARNINGS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
endfunction()

# How many times slower than a normal build this build runs its tests: CTest's limits and the
# tests' own time bounds (BRIVEL_TEST_TIME_FACTOR in their environment) are stretched by it.
set(BRIVEL_TEST_TIME_FACTOR 1 CACHE STRING "Stretch of every test time limit (the sanitizer build sets it)")

# brivel_test(NAME LABELS label... SOURCES ... LIBS ... [TIMEOUT s]): a GoogleTest executable run by
# CTest. GUI tests run offscreen; every test gets its own install root and config folder.
function(brivel_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "LABELS;SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${BRIVEL_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock)
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  math(EXPR A_TIMEOUT "${A_TIMEOUT} * ${BRIVEL_TEST_TIME_FACTOR}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    LABELS "${A_LABELS}"
    TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;BRIVEL_BIN_DIR=${CMAKE_BINARY_DIR}/bin;BRIVEL_LIB_DIR=${CMAKE_BINARY_DIR}/lib;BRIVEL_SOURCE_DIR=${PROJECT_SOURCE_DIR};BRIVEL_TEST_TIME_FACTOR=${BRIVEL_TEST_TIME_FACTOR};${A_ENVIRONMENT}")
endfunction()

# brivel_folder_library(NAME [SHARED] [OUTPUT_NAME n] DIRS dir... LIBS ...): a library made of every
# .cpp/.h in the given folders (relative to the calling folder). While a folder has no sources
# yet it is an interface library, so the levels above can already link it.
function(brivel_folder_library name)
  cmake_parse_arguments(A "SHARED" "OUTPUT_NAME" "DIRS;LIBS" ${ARGN})
  if(NOT A_DIRS)
    set(A_DIRS .)
  endif()
  set(sources)
  foreach(d IN LISTS A_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.h
         ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.qrc)
    list(APPEND sources ${found})
  endforeach()
  list(FILTER sources INCLUDE REGEX "\\.(cpp|qrc)$")
  if(NOT sources)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_LIBS})
    return()
  endif()
  set(all)
  foreach(d IN LISTS A_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.h
         ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.qrc)
    list(APPEND all ${found})
  endforeach()
  if(A_SHARED)
    brivel_library(${name} SHARED SOURCES ${all} LIBS ${A_LIBS})
  else()
    brivel_library(${name} STATIC SOURCES ${all} LIBS ${A_LIBS})
  endif()
  if(A_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${A_OUTPUT_NAME})
  endif()
endfunction()

# Adds tests/<dir> when it has a CMakeLists.txt.
function(brivel_optional_subdirs)
  foreach(d IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/CMakeLists.txt)
      add_subdirectory(${d})
    endif()
  endforeach()
endfunction()
