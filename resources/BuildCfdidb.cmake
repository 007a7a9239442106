# Creates the empty company database from the schema with the embedded engine.
# Inputs: ISQL, GFIX, SCHEMA, OUT, LOCK.
file(REMOVE "${OUT}")
file(MAKE_DIRECTORY "${LOCK}")
get_filename_component(dir "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
set(script "${OUT}.create.sql")
file(WRITE "${script}"
  "CREATE DATABASE '${OUT}' USER 'SYSDBA' PAGE_SIZE 16384 DEFAULT CHARACTER SET NONE;\n"
  "INPUT '${SCHEMA}';\n")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "FIREBIRD_LOCK=${LOCK}" "${ISQL}" -q -bail -i "${script}"
  RESULT_VARIABLE rv OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rv EQUAL 0 OR NOT "${err}" STREQUAL "")
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "Company database template failed (${rv}):\n${out}\n${err}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "FIREBIRD_LOCK=${LOCK}" "${GFIX}" -write sync -user SYSDBA "${OUT}"
  RESULT_VARIABLE rv ERROR_VARIABLE err)
if(NOT rv EQUAL 0)
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "Could not set forced writes on the template: ${err}")
endif()
file(REMOVE "${script}")
file(CHMOD "${OUT}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
