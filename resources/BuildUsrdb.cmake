# Creates the empty registry template. Inputs: SQLITE, SQL, OUT.
file(REMOVE "${OUT}")
execute_process(COMMAND "${SQLITE}" "${OUT}" INPUT_FILE "${SQL}" RESULT_VARIABLE rv ERROR_VARIABLE err)
if(NOT rv EQUAL 0 OR NOT "${err}" STREQUAL "")
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "Registry template failed: ${err}")
endif()
