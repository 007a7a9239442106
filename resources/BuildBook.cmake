# Packs the blank workbook. Inputs: SRC (folder of the parts), OUT.
file(REMOVE "${OUT}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${OUT}" --format=zip --mtime=2017-01-01
  "[Content_Types].xml" _rels docProps xl
  WORKING_DIRECTORY "${SRC}" RESULT_VARIABLE rv ERROR_VARIABLE err)
if(NOT rv EQUAL 0)
  message(FATAL_ERROR "Workbook template failed: ${err}")
endif()
