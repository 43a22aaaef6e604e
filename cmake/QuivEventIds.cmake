# The build step that reads the table of event IDs (src/constants/EventIds.h) and writes the
# list of its IDs, one per line, and optionally the message table's source for windmc
# (cmake/QuivMessageTable.cmake does the reading and the writing):
#
#   quiv_event_ids(<list file> [MC <Messages.mc>])
#
# The command runs again whenever the table or the script changes.
function(quiv_event_ids ids)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "MC" "")
  set(header ${PROJECT_SOURCE_DIR}/src/constants/EventIds.h)
  set(script ${PROJECT_SOURCE_DIR}/cmake/QuivMessageTable.cmake)
  set(outputs ${ids})
  set(mc_define "")
  if(arg_MC)
    list(APPEND outputs ${arg_MC})
    set(mc_define -D MC=${arg_MC})
  endif()
  get_filename_component(folder ${ids} DIRECTORY)
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${CMAKE_COMMAND} -D HEADER=${header} ${mc_define} -D IDS=${ids} -P ${script}
    DEPENDS ${header} ${script}
    COMMENT "Event IDs from their table"
    VERBATIM)
endfunction()
