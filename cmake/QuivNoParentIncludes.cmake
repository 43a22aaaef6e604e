# Refuses every quoted include that climbs out of its folder ("../sim/SimWorld.h"): the
# compiler finds such a file beside the including one before it looks at any include root,
# so it walks past the roots that keep the layers apart (QuivIncludeRoots.cmake) and would
# build. Run at every build (the target quiv_no_parent_includes); each include found is
# named with its file and line, and the build fails.
#
#   cmake -D SOURCE_DIR=<repository> -P QuivNoParentIncludes.cmake
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.rc
     ${SOURCE_DIR}/tests/*.h ${SOURCE_DIR}/tests/*.cpp
     ${SOURCE_DIR}/bench/*.h ${SOURCE_DIR}/bench/*.cpp
     ${SOURCE_DIR}/fuzz/*.h ${SOURCE_DIR}/fuzz/*.cpp)
set(found "")
foreach(source ${sources})
  file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*\\.\\.")
  foreach(line ${lines})
    string(STRIP "${line}" line)
    string(APPEND found "\n  ${source}: ${line}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "Quoted includes with \"..\" walk past the include roots; name the header "
                      "through the root that grants it instead:${found}")
endif()
