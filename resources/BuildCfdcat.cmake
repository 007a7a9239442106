# Creates the import's tax catalogue with the embedded engine: its tables and
# fixed codes from cfdcat.sql, then the SAT catalogues copied from Catalogos.db.
# Inputs: ISQL, SQLITE, SQL (cfdcat.sql), CATALOGOS (Catalogos.db), OUT, LOCK.
file(REMOVE "${OUT}")
file(MAKE_DIRECTORY "${LOCK}")
get_filename_component(dir "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")

# Target table, source table of Catalogos.db.
set(copias "C_FORMAPAGO=cfdi_formas_pago" "C_METODOPAGO=cfdi_metodos_pago"
           "C_REGIMENFISCAL=cfdi_regimenes_fiscales" "C_PAIS=cfdi_paises")
set(select "")
foreach(copia IN LISTS copias)
  string(REPLACE "=" ";" partes "${copia}")
  list(GET partes 0 destino)
  list(GET partes 1 fuente)
  string(APPEND select "SELECT 'INSERT INTO ${destino} (CLAVE, DESCRIPCION) VALUES (' || quote(id) || ', ' || quote(texto) || ');' FROM ${fuente} ORDER BY id;\n")
endforeach()
set(filas "${OUT}.rows.sql")
execute_process(COMMAND "${SQLITE}" -readonly "${CATALOGOS}" "${select}"
  OUTPUT_FILE "${filas}" RESULT_VARIABLE rv ERROR_VARIABLE err)
if(NOT rv EQUAL 0 OR NOT "${err}" STREQUAL "")
  file(REMOVE "${filas}")
  message(FATAL_ERROR "Reading the SAT catalogues failed: ${err}")
endif()

set(script "${OUT}.create.sql")
file(WRITE "${script}"
  "SET NAMES UTF8;\n"
  "CREATE DATABASE '${OUT}' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;\n"
  "INPUT '${SQL}';\n"
  "INPUT '${filas}';\n"
  "COMMIT;\n")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "FIREBIRD_LOCK=${LOCK}" "${ISQL}" -q -bail -i "${script}"
  RESULT_VARIABLE rv OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE "${script}" "${filas}")
if(NOT rv EQUAL 0 OR NOT "${err}" STREQUAL "")
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "Tax catalogue failed (${rv}):\n${out}\n${err}")
endif()
file(CHMOD "${OUT}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
