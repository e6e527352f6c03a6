# vor_module(<name> [LINK libs...] [EXCLUDE regexes relative to the folder...])
# Builds one subsystem folder as a static library of position-independent objects from every
# source below it. LINK names external libraries only: the folders reach each other inside the
# shared core library, which bundles them whole, and headers are included relative to core/.
function(vor_module name)
  cmake_parse_arguments(ARG "" "" "LINK;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.ui
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  foreach(ex ${ARG_EXCLUDE})
    list(FILTER _srcs EXCLUDE REGEX "${CMAKE_CURRENT_SOURCE_DIR}/${ex}")
  endforeach()
  # An empty folder still gives a library, so dependants link while its sources are written.
  set(_anchor ${CMAKE_CURRENT_BINARY_DIR}/${name}_anchor.cpp)
  if(NOT EXISTS ${_anchor})
    file(WRITE ${_anchor} "namespace { [[maybe_unused]] int ${name}_anchor = 0; }\n")
  endif()
  add_library(${name} STATIC ${_srcs} ${_anchor})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/core)
  target_link_libraries(${name} PUBLIC ${ARG_LINK})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# vor_add_qtest(<name> SOURCES files... [LINK libs...])
# One QtTest executable registered with ctest. The test support library gives it its own
# temporary HOME and XDG folders and the offscreen platform.
function(vor_add_qtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE vortestsupport Qt5::Test ${ARG_LINK})
  add_test(NAME ${name} COMMAND ${name})
  # The time limit only stops a test that hangs: on a loaded machine the tests that start child
  # processes take minutes, and one of their test functions longer than QtTest's own five-minute
  # limit per function.
  set_tests_properties(${name} PROPERTIES TIMEOUT 1200
    ENVIRONMENT "QTEST_FUNCTION_TIMEOUT=1200000;QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1:detect_odr_violation=2;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()
