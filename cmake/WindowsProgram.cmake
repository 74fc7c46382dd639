# Everything built for Windows is built against Windows 7's API, the oldest system the programs
# run on: the headers then declare nothing newer, so a newer function can only be reached at
# run time (GetProcAddress), with a fallback. Set here, for every target after the include.
if(WIN32)
  add_compile_definitions(WINVER=0x0601 _WIN32_WINNT=0x0601)
endif()

# tarnwick_windows_program(TARGET DESCRIPTION): gives a program for Windows its resources
# (icon, version and application manifest, from src/windows) and puts it among the files the
# `dist` target copies to <build>/dist. Does nothing elsewhere.
function(tarnwick_windows_program target description)
  if(NOT WIN32)
    return()
  endif()
  set(TARNWICK_RC_NAME ${target})
  set(TARNWICK_RC_DESCRIPTION ${description})
  # Always four parts: the loader refuses a manifest whose version has fewer ("1.0"), and a
  # part the project's version leaves out is empty here, not 0.
  set(parts)
  foreach(part MAJOR MINOR PATCH TWEAK)
    if("${PROJECT_VERSION_${part}}" STREQUAL "")
      list(APPEND parts 0)
    else()
      list(APPEND parts ${PROJECT_VERSION_${part}})
    endif()
  endforeach()
  list(JOIN parts "," TARNWICK_RC_VERSION_COMMAS)
  list(JOIN parts "." TARNWICK_RC_VERSION_DOTS)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources)
  set(TARNWICK_RC_MANIFEST ${generated}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/src/windows/Program.manifest.in ${TARNWICK_RC_MANIFEST}
                 @ONLY)
  set(TARNWICK_RC_ICON ${PROJECT_SOURCE_DIR}/src/windows/tarnwick.ico)
  configure_file(${PROJECT_SOURCE_DIR}/src/windows/Program.rc.in ${generated}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${generated}/${target}.rc)
  set_property(SOURCE ${generated}/${target}.rc APPEND PROPERTY OBJECT_DEPENDS
               ${TARNWICK_RC_MANIFEST} ${TARNWICK_RC_ICON})
  # MinGW's linker writes subsystem version 5.2 by default; Windows gives an image asking
  # for less than 6.0 the legacy non-client metrics. 6.1 is the oldest system named.
  target_link_options(${target} PRIVATE -Wl,--major-subsystem-version,6
                      -Wl,--minor-subsystem-version,1)
  set_property(GLOBAL APPEND PROPERTY TARNWICK_DIST_TARGETS ${target})
endfunction()

# The `dist` target: every program given to tarnwick_windows_program, copied to <build>/dist.
# Called once, after every program is defined.
function(tarnwick_add_dist_target)
  if(NOT WIN32)
    return()
  endif()
  get_property(programs GLOBAL PROPERTY TARNWICK_DIST_TARGETS)
  set(commands)
  foreach(program IN LISTS programs)
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${program}>
         ${CMAKE_BINARY_DIR}/dist/)
  endforeach()
  add_custom_target(dist
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/dist
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/dist
    ${commands}
    DEPENDS ${programs}
    COMMENT "Copying the Windows programs to ${CMAKE_BINARY_DIR}/dist"
    VERBATIM)
endfunction()
