# Reads one project file as the build does and prints its fields, one "field=value" a line.
# cmake -DSOURCE_DIR=DIR -DFILE=PROJECT -P read_project.cmake   (a refused file stops with its reason)
cmake_minimum_required(VERSION 3.25)
set(CMAKE_SOURCE_DIR "${SOURCE_DIR}")
include("${SOURCE_DIR}/cmake/SetupProgram.cmake")
ov_read_project("${FILE}" p)
foreach(field ${OV_PROJECT_FIELDS} version_parts)
  message("${field}=${p_${field}}")
endforeach()
