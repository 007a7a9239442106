# Writes catCFDI.xsd from the catalogue database. Inputs: SQLITE, DB, SQL, OUT.
set(tmp "${OUT}.tmp")
file(REMOVE "${tmp}")
get_filename_component(carpeta "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${carpeta}")
execute_process(COMMAND "${SQLITE}" -batch -readonly "${DB}" INPUT_FILE "${SQL}" OUTPUT_FILE "${tmp}"
                RESULT_VARIABLE rv ERROR_VARIABLE err)
if(NOT rv EQUAL 0 OR NOT "${err}" STREQUAL "")
  file(REMOVE "${tmp}")
  message(FATAL_ERROR "catCFDI.xsd failed: ${err}")
endif()
# Replaced whole, so a failed build never leaves half a schema behind.
file(RENAME "${tmp}" "${OUT}")
