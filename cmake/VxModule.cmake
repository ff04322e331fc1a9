# vx_module(<name> [DIRS <sub-folders...>] DEPS <libs...> TEST_DEPS <libs...>)
# One static library per folder from its *.cpp files (tests and program mains
# excluded), and one GoogleTest executable from its *_test.cpp files.  The
# sub-folders named by DIRS are parts of the same module: their files join
# the library and the tests.
function(vx_module name)
  cmake_parse_arguments(VX "" "" "DIRS;DEPS;TEST_DEPS" ${ARGN})
  set(sources)
  set(tests)
  foreach(dir . ${VX_DIRS})
    file(GLOB dir_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    file(GLOB dir_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_test.cpp)
    list(APPEND sources ${dir_sources})
    list(APPEND tests ${dir_tests})
  endforeach()
  list(FILTER sources EXCLUDE REGEX "(_test|Main)\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${VX_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${VX_DEPS})
  endif()
  if(VX_TESTS AND tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} ${VX_TEST_DEPS} GTest::gtest_main)
    # A case is named by its name alone (NO_PRETTY_VALUES): the value
    # beside it would be a dump of its bytes, pointers and all, which
    # changes from one build to the next.
    gtest_discover_tests(${name}_tests NO_PRETTY_VALUES WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                         PROPERTIES ENVIRONMENT "VX_BIN_DIR=${PROJECT_BINARY_DIR}/bin")
  endif()
endfunction()
