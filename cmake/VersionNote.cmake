include_guard(GLOBAL)

# tabulo_nota_version(TARGET VERSION): embeds the four-part version in the
# executable as an ELF note (owner "Tabulo", type 1, four 16-bit numbers),
# which Updater reads from the file without running it.
function(tabulo_nota_version destino version)
  string(REPLACE "." ";" partes "${version}")
  list(LENGTH partes n)
  while(n LESS 4)
    list(APPEND partes 0)
    math(EXPR n "${n} + 1")
  endwhile()
  list(JOIN partes ", " numeros)
  set(asm "${CMAKE_CURRENT_BINARY_DIR}/${destino}-version.S")
  file(CONFIGURE OUTPUT "${asm}" CONTENT "/* Generated: version note of ${destino}. */
.section .note.tabulo.version,\"a\",@note
.balign 4
.4byte 7
.4byte 8
.4byte 1
.asciz \"Tabulo\"
.balign 4
.2byte ${numeros}
.balign 4
.section .note.GNU-stack,\"\",@progbits
")
  target_sources(${destino} PRIVATE "${asm}")
endfunction()
