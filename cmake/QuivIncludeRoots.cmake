# Include roots that reach only part of src/, so that a layering slip fails to compile:
# a root is a folder in the build tree holding symbolic links to the parts of src/ that
# the library may see, under the names the sources use ("platform/os/Os.h").
#
#   quiv_include_root(<variable> <name> <part of src/>...)
#
# sets <variable> to the root's path.
function(quiv_include_root variable name)
  set(root ${PROJECT_BINARY_DIR}/include-roots/${name})
  foreach(part ${ARGN})
    get_filename_component(parent ${root}/${part} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT EXISTS ${root}/${part})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${part} ${root}/${part} SYMBOLIC)
    endif()
  endforeach()
  set(${variable} ${root} PARENT_SCOPE)
endfunction()
