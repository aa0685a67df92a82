# voltaro_module(NAME DEPS...): a static library of every .cpp under src/NAME, feature folders
# included, included as "NAME/folder/file.h" from src/. A module links only the modules below it.
function(voltaro_module name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_library(voltaro_${name} STATIC ${sources})
  target_include_directories(voltaro_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(voltaro_${name} PUBLIC ${ARGN})
endfunction()

# voltaro_module_tests(NAME LIBS...): one GoogleTest program of every *_test.cpp under
# tests/NAME, each test registered with CTest (labelled NAME by the top-level CMakeLists).
function(voltaro_module_tests name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/*_fixture.cpp)
  if(NOT sources)
    return()
  endif()
  foreach(lib ${ARGN})
    if(lib MATCHES "^voltaro_" AND NOT TARGET ${lib})
      return()
    endif()
  endforeach()
  add_executable(${name}_tests ${sources})
  target_link_libraries(${name}_tests PRIVATE ${ARGN} GTest::gtest GTest::gtest_main)
  target_include_directories(${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(${name}_tests PRIVATE
    VOLTARO_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
    VOLTARO_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    VOLTARO_CLI_PATH="$<TARGET_FILE:voltaro-cli>")
  add_dependencies(${name}_tests voltaro-cli)
  gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
