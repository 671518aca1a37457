# Build-time resources of the GTK shell.
hydrel_embed_file(hydrel_shell_gtk hydrel_bridge_js "${CMAKE_CURRENT_LIST_DIR}/bridge.js")
hydrel_embed_file(hydrel_shell_gtk hydrel_emit_event_js "${CMAKE_CURRENT_LIST_DIR}/emit_event.js")

find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(HYDREL_BROTLI brotli REQUIRED)
# Functions are global but these variables are not: keep them for callers in other folders.
set(HYDREL_EMBED_ASSETS_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/embed_assets.py" CACHE INTERNAL "")
set(HYDREL_PYTHON "${Python3_EXECUTABLE}" CACHE INTERNAL "")

# Links a page build's output (DIST) into TARGET as
# an asset table returned by `shell::AssetSet FUNCTION()` (a qualified name), declared in
# HEADER. The table is regenerated on every build, since the page's hashed file names change
# between builds.
function(hydrel_embed_assets TARGET NAME FUNCTION HEADER DIST)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${NAME}")
  add_custom_target(${NAME}
    COMMAND "${HYDREL_PYTHON}" "${HYDREL_EMBED_ASSETS_SCRIPT}" --dist "${DIST}"
            --out "${out}" --function ${FUNCTION} --header "${HEADER}" --brotli "${HYDREL_BROTLI}"
    BYPRODUCTS "${out}/assets.S" "${out}/assets.cpp"
    COMMENT "Packing the page assets of ${TARGET}"
    VERBATIM)
  target_sources(${TARGET} PRIVATE "${out}/assets.S" "${out}/assets.cpp")
  add_dependencies(${TARGET} ${NAME})
endfunction()
