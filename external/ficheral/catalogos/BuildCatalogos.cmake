# Builds the catalogue database. Inputs: SQLITE, SRC (this folder), OUT.
set(tmp "${OUT}.tmp")
file(REMOVE "${tmp}")
execute_process(COMMAND "${SQLITE}" "${tmp}" INPUT_FILE "${SRC}/catalogos.sql" WORKING_DIRECTORY "${SRC}" OUTPUT_QUIET
                RESULT_VARIABLE rv ERROR_VARIABLE err)
if(NOT rv EQUAL 0 OR NOT "${err}" STREQUAL "")
  file(REMOVE "${tmp}")
  message(FATAL_ERROR "Catalogue database failed: ${err}")
endif()
# Replaced whole, so a failed build never leaves half a catalogue behind.
file(RENAME "${tmp}" "${OUT}")
