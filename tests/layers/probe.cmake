# Compiles a file that includes one header, with the include paths and definitions of one core
# layer, and checks the outcome: EXPECT "compiles", or "fails" because the header is not found.
# -D COMPILER, FLAGS (a file of compiler arguments, one a line), HEADER, EXPECT, WORK_DIR
file(MAKE_DIRECTORY ${WORK_DIR})
string(MAKE_C_IDENTIFIER "${HEADER}" _name)
set(_src ${WORK_DIR}/${_name}.cpp)
file(WRITE ${_src} "#include \"${HEADER}\"\n")
file(STRINGS ${FLAGS} _flags)
execute_process(COMMAND ${COMPILER} ${_flags} -fsyntax-only ${_src} RESULT_VARIABLE _result
                OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
if(EXPECT STREQUAL "compiles")
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "${HEADER} does not compile here:\n${_err}")
  endif()
elseif(_result EQUAL 0)
  message(FATAL_ERROR "${HEADER} compiles, but the layer must not see it")
elseif(NOT _err MATCHES "${HEADER}: No such file or directory")
  message(FATAL_ERROR "${HEADER} fails for another reason than not being found:\n${_err}")
endif()
