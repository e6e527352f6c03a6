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

# vor_header_closure(<out-var> ROOT <dir> HEADERS <headers relative to ROOT...>)
# The given headers and every project header they include, directly or through others, relative
# to ROOT. A quoted include is looked up beside the including header first, then below ROOT;
# includes that name no file there (system and Qt headers, generated files) are left out.
function(vor_header_closure out)
  cmake_parse_arguments(ARG "" "ROOT" "HEADERS" ${ARGN})
  set(_done)
  set(_todo ${ARG_HEADERS})
  while(_todo)
    list(POP_FRONT _todo _h)
    if(_h IN_LIST _done)
      continue()
    endif()
    list(APPEND _done ${_h})
    get_filename_component(_dir ${_h} DIRECTORY)
    file(STRINGS ${ARG_ROOT}/${_h} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
    foreach(_line ${_lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" _inc "${_line}")
      if(_dir AND EXISTS ${ARG_ROOT}/${_dir}/${_inc})
        set(_found "${_dir}/${_inc}")
        cmake_path(NORMAL_PATH _found)
      elseif(EXISTS ${ARG_ROOT}/${_inc})
        set(_found "${_inc}")
      else()
        continue()
      endif()
      if(NOT _found IN_LIST _done)
        list(APPEND _todo ${_found})
      endif()
    endforeach()
  endwhile()
  list(SORT _done)
  set(${out} ${_done} PARENT_SCOPE)
endfunction()
