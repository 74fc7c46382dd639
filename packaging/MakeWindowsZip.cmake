# cmake -DDIST=<folder> -DREADME=<file> -DSTAGE=<folder> -DZIP=<file> -P MakeWindowsZip.cmake
# Zips README and every executable in DIST, flat, into ZIP (replaced), staging them in STAGE.
file(GLOB executables RELATIVE ${DIST} ${DIST}/*.exe)
if(NOT executables)
  message(FATAL_ERROR "No Windows executables in ${DIST}: run scripts/windows first")
endif()
list(SORT executables)
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
file(COPY ${README} DESTINATION ${STAGE})
foreach(executable IN LISTS executables)
  file(COPY ${DIST}/${executable} DESTINATION ${STAGE})
endforeach()
get_filename_component(readme_name ${README} NAME)
file(REMOVE ${ZIP})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip ${readme_name} ${executables}
  WORKING_DIRECTORY ${STAGE}
  COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "Wrote ${ZIP}: ${readme_name} ${executables}")
