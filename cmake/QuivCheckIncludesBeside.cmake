# Run by the layering.*_beside tests (tests/layering/):
#
#   cmake -D SOURCE_DIR=<src> -D FOLDERS=<folder>,... -D ROOTS=<root>;... -P <this file>
#
# The compiler looks for a quoted include beside the including file before it looks in any
# include root: beside src/Quiventhalmor.cpp stands the whole of src/. So whatever a file of these
# folders (each without its subfolders) includes and finds beside itself must be there in one
# of its library's roots too: then the roots decide, and nothing goes past them.
string(REPLACE "," ";" FOLDERS "${FOLDERS}")
set(past "")
set(count 0)
foreach(folder ${FOLDERS})
  file(GLOB sources ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(source ${sources})
    math(EXPR count "${count} + 1")
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    get_filename_component(beside ${source} DIRECTORY)
    foreach(line ${lines})
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" header "${line}")
      if(NOT EXISTS ${beside}/${header})
        continue()
      endif()
      set(granted FALSE)
      foreach(root ${ROOTS})
        if(EXISTS ${root}/${header})
          set(granted TRUE)
        endif()
      endforeach()
      if(NOT granted)
        file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
        string(APPEND past "\n  ${name}: \"${header}\"")
      endif()
    endforeach()
  endforeach()
endforeach()
if(past)
  message(FATAL_ERROR "found beside the including file, and in none of its roots:${past}")
endif()
message(STATUS "${count} files: whatever they find beside themselves their roots grant too")
