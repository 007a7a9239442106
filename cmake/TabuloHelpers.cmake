# tabulo_add_package(NAME SOURCES ...): a run-time package, loaded by path and
# unloaded again. -fno-gnu-unique keeps dlclose() real, so unloading runs the
# package's static destructors and its classes leave the registry.
function(tabulo_add_package name)
  cmake_parse_arguments(ARG "" "OUTPUT_DIR" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so")
  if(ARG_OUTPUT_DIR)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${ARG_OUTPUT_DIR}")
  endif()
  target_compile_options(${name} PRIVATE -fno-gnu-unique)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()

# tabulo_add_test(NAME SOURCES ... LIBS ...): one Qt Test program per area, run
# headless by CTest with its own temporary folder and Firebird lock folder.
function(tabulo_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  target_link_libraries(${name} PRIVATE TabuloTestSupport ${ARG_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;FIREBIRD_LOCK=${CMAKE_BINARY_DIR}/tests/fblock;TABULO_PROGRAM_DIR=${TABULO_PROGRAM_DIR};TABULO_TESTDATA=${TABULO_TESTDATA_DIR}")
endfunction()
