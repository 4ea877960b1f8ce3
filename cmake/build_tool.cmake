# Generators that run at build time. A cross build (the browser's) runs the ones built for this
# machine, found in the desktop build folder GLOUTO_HOST_TOOLS, so that both builds make the
# same tables byte for byte.
function(glouto_host_tool name)
  file(RELATIVE_PATH folder ${PROJECT_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR})
  add_executable(${name} IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${GLOUTO_HOST_TOOLS}/${folder}/${name})
endfunction()
