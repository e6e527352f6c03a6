# Installs the core library package of a build into a fresh prefix, builds the tiny host project
# against it with find_package(VorelleCore) and runs the host over a bin folder of stand-ins.
# -D BUILD_DIR, SOURCE_DIR (the host project), WORK_DIR, BIN_FOLDER, VERSION, GENERATOR
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN}\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/prefix --component VorelleCore)
foreach(f lib/cmake/VorelleCore/VorelleCoreConfig.cmake include/vorelle/platform/bvxplatformapi.h
          include/vorelle/vorelleversion.h lib/libVorelleCore.so)
  if(NOT EXISTS ${WORK_DIR}/prefix/${f})
    file(GLOB_RECURSE installed RELATIVE ${WORK_DIR}/prefix ${WORK_DIR}/prefix/*)
    message(FATAL_ERROR "not installed: ${f}\ninstalled: ${installed}")
  endif()
endforeach()
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix
    -DCMAKE_BUILD_TYPE=Debug)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${WORK_DIR}/build/packagehost ${BIN_FOLDER})
if(NOT output STREQUAL "${VERSION}\nok\n")
  message(FATAL_ERROR "host printed: ${output}")
endif()
message(STATUS "host built against the package and ran: ${output}")
