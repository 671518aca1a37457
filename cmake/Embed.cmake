# Links a file's bytes into a target: a generated assembler file includes it with .incbin and a
# generated header declares (the bytes are followed by a NUL) `extern const unsigned char SYMBOL[]` and `SYMBOL_size`.
function(hydrel_embed_file TARGET SYMBOL FILE)
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/embedded")
  file(MAKE_DIRECTORY "${out_dir}")
  get_filename_component(abs "${FILE}" ABSOLUTE)
  set(asm "${out_dir}/${SYMBOL}.S")
  set(hdr "${out_dir}/${SYMBOL}.h")
  file(CONFIGURE OUTPUT "${asm}" CONTENT
"  .section .rodata
  .global @SYMBOL@
  .global @SYMBOL@_size
  .balign 16
@SYMBOL@:
  .incbin \"@abs@\"
@SYMBOL@_end:
  .byte 0
  .balign 8
@SYMBOL@_size:
  .quad @SYMBOL@_end - @SYMBOL@
  .section .note.GNU-stack,\"\",@progbits
" @ONLY)
  file(CONFIGURE OUTPUT "${hdr}" CONTENT
"#pragma once
#include <cstddef>
extern \"C\" const unsigned char @SYMBOL@[];
extern \"C\" const unsigned long long @SYMBOL@_size;
" @ONLY)
  set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${abs}")
  target_sources(${TARGET} PRIVATE "${asm}")
  target_include_directories(${TARGET} PUBLIC "${out_dir}")
endfunction()
