# cmake -DAPP_DIR=<folder> -P CheckAppLayers.cmake
# Checks the include direction between the folders of the apps manager: a source, header or .ui
# file includes headers of its own folder and of folders on lower layers only. Includes that are
# not files below APP_DIR (Qt, core/, generated headers) are not checked. Exits with an error that
# lists every include upwards or sideways and every folder that has no layer.

# The layers, lowest first; the folders of one layer don't include each other.
set(_layers
    "common"
    "resources singleapplication"
    "model"
    "platform"
    "operations"
    "catalogs messages"
    "mainwindow"
    "main helper")

if(NOT APP_DIR)
  message(FATAL_ERROR "CheckAppLayers: set APP_DIR to the apps manager's folder")
endif()
get_filename_component(APP_DIR "${APP_DIR}" ABSOLUTE)

set(_level 0)
foreach(_layer IN LISTS _layers)
  string(REPLACE " " ";" _folders "${_layer}")
  foreach(_folder IN LISTS _folders)
    set(_level_${_folder} ${_level})
  endforeach()
  math(EXPR _level "${_level} + 1")
endforeach()

# The first path component of an absolute path below APP_DIR, or empty text outside it.
function(_app_folder path out)
  file(RELATIVE_PATH _rel "${APP_DIR}" "${path}")
  if(_rel MATCHES "^\\.\\./" OR NOT _rel MATCHES "/")
    set(${out} "" PARENT_SCOPE)
  else()
    string(REGEX REPLACE "/.*" "" _first "${_rel}")
    set(${out} "${_first}" PARENT_SCOPE)
  endif()
endfunction()

set(_problems "")
file(GLOB_RECURSE _files LIST_DIRECTORIES false "${APP_DIR}/*.h" "${APP_DIR}/*.cpp" "${APP_DIR}/*.ui")
list(SORT _files)
foreach(_file IN LISTS _files)
  _app_folder("${_file}" _from)
  if(_from STREQUAL "")
    continue()
  endif()
  file(RELATIVE_PATH _file_rel "${APP_DIR}" "${_file}")
  if(NOT DEFINED _level_${_from})
    list(APPEND _problems "${_file_rel}: folder ${_from} has no layer")
    continue()
  endif()
  get_filename_component(_dir "${_file}" DIRECTORY)

  # Each entry is "q<path>" for a quoted include, found beside the file first, or "a<path>" for
  # one found on the include path only (angle brackets, and .ui headers, which the generated
  # ui_*.h includes from the build folder).
  set(_includes "")
  if(_file MATCHES "\\.ui$")
    file(STRINGS "${_file}" _lines REGEX "<header>")
    foreach(_line IN LISTS _lines)
      if(_line MATCHES "<header>([^<]+)</header>")
        list(APPEND _includes "a${CMAKE_MATCH_1}")
      endif()
    endforeach()
  else()
    file(STRINGS "${_file}" _lines REGEX "^[ \t]*#[ \t]*include")
    foreach(_line IN LISTS _lines)
      if(_line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
        list(APPEND _includes "q${CMAKE_MATCH_1}")
      elseif(_line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
        list(APPEND _includes "a${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endif()

  foreach(_entry IN LISTS _includes)
    string(SUBSTRING "${_entry}" 0 1 _kind)
    string(SUBSTRING "${_entry}" 1 -1 _inc)
    set(_target "")
    if(_kind STREQUAL "q" AND EXISTS "${_dir}/${_inc}")
      get_filename_component(_target "${_dir}/${_inc}" ABSOLUTE)
    elseif(EXISTS "${APP_DIR}/${_inc}")
      get_filename_component(_target "${APP_DIR}/${_inc}" ABSOLUTE)
    endif()
    if(_target STREQUAL "")
      continue()
    endif()
    _app_folder("${_target}" _to)
    if(_to STREQUAL "" OR _to STREQUAL _from)
      continue()
    endif()
    file(RELATIVE_PATH _target_rel "${APP_DIR}" "${_target}")
    if(NOT DEFINED _level_${_to})
      list(APPEND _problems "${_file_rel} includes ${_target_rel}: folder ${_to} has no layer")
    elseif(NOT _level_${_to} LESS _level_${_from})
      list(APPEND _problems "${_file_rel} includes ${_target_rel}: ${_to} is not on a layer below ${_from}")
    endif()
  endforeach()
endforeach()

list(LENGTH _files _count)
list(REMOVE_DUPLICATES _problems)
if(_problems)
  list(JOIN _problems "\n  " _text)
  list(JOIN _layers " < " _order)
  string(REPLACE " " ", " _order "${_order}")
  string(REPLACE ", <, " " < " _order "${_order}")
  message(FATAL_ERROR "Includes against the layer order ${_order}:\n  ${_text}")
endif()
message(STATUS "${_count} files include only their own folder and lower layers")
