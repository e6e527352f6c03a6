# vor_module(<name> [LINK libs...] [EXCLUDE regexes relative to the folder...])
# Builds one folder as a static library of position-independent objects from every source below
# it (the apps manager's code; the core's layers use vor_layer), linked with LINK.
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

# vor_layer(<name> FILES <patterns relative to core/...> [EXCLUDE <regexes relative to core/...>]
#           [LINK <lower layers and external libraries...>])
# One layer of the core library. A pattern ending in "/" takes every file below that folder,
# any other is a glob; files an earlier layer took stay with it, so layers are declared lowest
# first. The layer's sources give a static library of position-independent objects with hidden
# symbols (the shared library exports only what is marked VORELLE_EXPORT); a layer of headers
# only gives an INTERFACE library. Its headers are linked, at their paths relative to core/,
# into an include root of its own under the build folder, and that root together with the roots
# of the layers it links is all it sees: a header of a higher layer is not found, so including
# it does not compile. Headers are still included as "environment/x.h", "platform/io/x.h", ...
function(vor_layer name)
  cmake_parse_arguments(ARG "" "" "FILES;EXCLUDE;LINK" ${ARGN})
  set(_core ${PROJECT_SOURCE_DIR}/core)
  set(_files)
  foreach(pattern ${ARG_FILES})
    if(pattern MATCHES "/$")
      file(GLOB_RECURSE _found CONFIGURE_DEPENDS ${_core}/${pattern}*)
    else()
      file(GLOB _found CONFIGURE_DEPENDS ${_core}/${pattern})
    endif()
    list(APPEND _files ${_found})
  endforeach()
  list(FILTER _files INCLUDE REGEX "\\.(cpp|c|h|ui|qrc)$")
  foreach(ex ${ARG_EXCLUDE})
    list(FILTER _files EXCLUDE REGEX "^${_core}/${ex}")
  endforeach()
  get_property(_taken GLOBAL PROPERTY VOR_LAYER_FILES)
  foreach(f ${_taken})
    list(REMOVE_ITEM _files ${f})
  endforeach()
  list(REMOVE_DUPLICATES _files)
  set_property(GLOBAL APPEND PROPERTY VOR_LAYER_FILES ${_files})

  set(_root ${CMAKE_BINARY_DIR}/layers/${name})
  file(REMOVE_RECURSE ${_root})
  file(MAKE_DIRECTORY ${_root})
  set(_has_sources FALSE)
  foreach(f ${_files})
    file(RELATIVE_PATH _rel ${_core} ${f})
    if(f MATCHES "\\.h$")
      get_filename_component(_dir ${_root}/${_rel} DIRECTORY)
      file(MAKE_DIRECTORY ${_dir})
      file(CREATE_LINK ${f} ${_root}/${_rel} SYMBOLIC)
    elseif(f MATCHES "\\.(cpp|c)$")
      set(_has_sources TRUE)
    endif()
  endforeach()

  # <name>_headers carries what the layer's code sees and needs: its include root, the roots of
  # the lower layers and the external libraries. The layers' objects are linked only where the
  # core is bundled, so no static layer links another.
  get_property(_layers GLOBAL PROPERTY VOR_CORE_LAYERS)
  add_library(${name}_headers INTERFACE)
  target_include_directories(${name}_headers INTERFACE ${_root} ${VOR_GENERATED_INCLUDE_DIR})
  foreach(lib ${ARG_LINK})
    if(lib IN_LIST _layers)
      target_link_libraries(${name}_headers INTERFACE ${lib}_headers)
    else()
      target_link_libraries(${name}_headers INTERFACE ${lib})
    endif()
  endforeach()
  if(_has_sources)
    add_library(${name} STATIC ${_files})
    target_link_libraries(${name} PUBLIC ${name}_headers)
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden
                          VISIBILITY_INLINES_HIDDEN ON)
  else()
    add_library(${name} INTERFACE ${_files})
    target_link_libraries(${name} INTERFACE ${name}_headers)
  endif()
  set_property(GLOBAL APPEND PROPERTY VOR_CORE_LAYERS ${name})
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
