# The program's icon at a given size in pixels, drawn from packaging/tarnwick.svg by
# rsvg-convert (librsvg2-bin): the window embeds some sizes, the package installs them for the
# desktop, at these sizes. Adds the command that writes `png`; a target must depend on the file.
set(TARNWICK_ICON_SIZES 16 24 32 48 64 128 256)
function(tarnwick_render_icon size png)
  find_program(TARNWICK_RSVG_CONVERT rsvg-convert REQUIRED)
  set(svg ${PROJECT_SOURCE_DIR}/packaging/tarnwick.svg)
  get_filename_component(folder ${png} DIRECTORY)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${TARNWICK_RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${svg}
    DEPENDS ${svg}
    VERBATIM)
endfunction()
