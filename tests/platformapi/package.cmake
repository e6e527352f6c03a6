# Installs the core library package of a build, moves the prefix elsewhere, builds the host
# projects against it with find_package(VorelleCore) (every installed header compiled alone with
# warnings as errors), and runs them on the installed run-time folder: nothing from the build tree
# is used but the DNG writer of the tests.
# -D BUILD_DIR, SOURCE_DIR (the host project), WORK_DIR, FIXTURE_DIR, LIBRAW, VERSION, GENERATOR
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN}\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

# Installed in one place and used from another: the package finds itself relative to its files.
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/staging --component VorelleCore)
file(RENAME ${WORK_DIR}/staging ${WORK_DIR}/prefix)
set(prefix ${WORK_DIR}/prefix)

set(runtime lib/vorelle/bin)
set(required lib/cmake/VorelleCore/VorelleCoreConfig.cmake lib/libVorelleCore.so include/vorelle/vorelleversion.h
             include/vorelle/platform/bvxplatformapi.h include/vorelle/platform/qbvxplatform.h
             include/vorelle/environment/environment.h include/vorelle/params/bvxdefaults.h
             include/vorelle/presets/presetmanager.h include/vorelle/editor/document/bvximage.h
             ${runtime}/libBrivexQuentaPro_x64.so ${runtime}/libBrivexQuentaPro_x64_AVX.so ${runtime}/libRedEye.so
             ${runtime}/libBVXAIEngine.so ${runtime}/libSFBEngine.so ${runtime}/lut/lutindex.txt
             ${runtime}/supportfiles/Profiles/ProPhotoRGB.icm)
# Every table the LUT index names.
file(STRINGS ${prefix}/${runtime}/lut/lutindex.txt index REGEX "^[0-9a-f]+ ")
foreach(line ${index})
  string(REGEX REPLACE "^[0-9a-f]+ +" "" table "${line}")
  list(APPEND required ${runtime}/lut/${table})
endforeach()
foreach(f ${required})
  if(NOT EXISTS ${prefix}/${f})
    file(GLOB_RECURSE installed RELATIVE ${prefix} ${prefix}/*)
    message(FATAL_ERROR "not installed: ${f}\ninstalled: ${installed}")
  endif()
endforeach()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_BUILD_TYPE=Debug -DFIXTURE_DIR=${FIXTURE_DIR})
string(FIND "${output}" "VorelleCore_RUNTIME_DIR: ${prefix}/${runtime}\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the package does not name the installed run-time folder:\n${output}")
endif()
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)

# The hosts keep their settings and caches below the work folder.
set(env ${CMAKE_COMMAND} -E env HOME=${WORK_DIR}/home XDG_CONFIG_HOME=${WORK_DIR}/home/.config
        XDG_DATA_HOME=${WORK_DIR}/home/.local/share XDG_CACHE_HOME=${WORK_DIR}/home/.cache QT_QPA_PLATFORM=offscreen)
file(MAKE_DIRECTORY ${WORK_DIR}/home)
run(${env} ${WORK_DIR}/build/packagehost ${WORK_DIR}/job ${LIBRAW})
# The raw engine writes lines of its own in between.
string(FIND "${output}" "${VERSION}\n" at)
if(NOT at EQUAL 0 OR NOT output MATCHES "\nok\n$")
  message(FATAL_ERROR "host printed: ${output}")
endif()
run(${env} ${WORK_DIR}/build/cxxhost ${WORK_DIR}/job/photo.jpg ${WORK_DIR}/job)
if(NOT output STREQUAL "ok\n")
  message(FATAL_ERROR "C++ host printed: ${output}")
endif()
message(STATUS "hosts built against the package and ran")
