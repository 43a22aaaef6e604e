# Makes Quiventhalmor.exe a pure function of the commit: two builds of one commit, in any
# folders and at any time, give the same bytes. mingw-common.cmake has project() include this
# file at its end (CMAKE_PROJECT_INCLUDE), where the languages are known and options set here
# reach every target, also in a build folder whose cache is older than this file.
#
# The PE time stamp: the linker writes SOURCE_DATE_EPOCH when that is set. Unset, the build
# takes the date of the last commit, so that a plain `cmake --preset` in a clone gives the
# same stamp as scripts/package.sh there.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(QUIV_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(
    COMMAND git log -1 --format=%ct
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
    OUTPUT_VARIABLE QUIV_SOURCE_DATE_EPOCH
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE quiv_git_result
    ERROR_QUIET)
  if(NOT quiv_git_result EQUAL 0)
    set(QUIV_SOURCE_DATE_EPOCH "")
  endif()
endif()
if(NOT QUIV_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH: seconds since 1970 wanted, got \"${QUIV_SOURCE_DATE_EPOCH}\" "
                      "(outside a git checkout, set SOURCE_DATE_EPOCH)")
endif()
# Given to the linker alone: the stamp is part of the link command, so a new value relinks.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${QUIV_SOURCE_DATE_EPOCH})

# Archives without member times, owners or modes (the D modifier), whatever the binutils
# default.
set(CMAKE_CXX_ARCHIVE_CREATE "<CMAKE_AR> qcD <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_APPEND "<CMAKE_AR> qD <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_FINISH "<CMAKE_RANLIB> -D <TARGET>")

# Source paths as the repository names them (src/activehours/uServiceImpl.cpp), never the
# folder of the checkout: __FILE__ in the shipped assertions and any debug information.
# The assertion message shows only the file's own name either way. The build folder is
# mapped after the source folder, so that it wins for build/mingw-*/ inside a checkout.
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=>"
                    "$<$<COMPILE_LANGUAGE:CXX>:-ffile-prefix-map=${PROJECT_BINARY_DIR}/=>")
