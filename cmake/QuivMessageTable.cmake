# Makes the exe's message table source and the list of event IDs from the one table of
# event IDs, src/constants/EventIds.h, so that neither is kept by hand:
#
#   cmake -D HEADER=<EventIds.h> [-D MC=<Messages.mc>] -D IDS=<event-ids.txt> -P QuivMessageTable.cmake
#
# The message table has one message per ID, each nothing but the entry's own text (%1):
# Event Viewer shows an entry's text through it. %0 ends a message without the line break
# that windmc would add. The .mc has no Facility line, so that the identifiers are the
# plain event IDs (an Application facility would make them 0x0FFF0000 and up). The list
# holds the IDs one per line, for the end-to-end test of the table and the unit test that
# holds the header's rows to what this script read.
file(STRINGS ${HEADER} lines
     REGEX "^inline constexpr std::uint32_t [A-Za-z]+ = [0-9]+;$")
set(ids "")
foreach(line ${lines})
  string(REGEX REPLACE ".* = ([0-9]+);$" "\\1" id "${line}")
  list(APPEND ids ${id})
endforeach()
if(NOT ids)
  message(FATAL_ERROR "${HEADER} names no event ID in the form this script reads")
endif()

set(mc "; // The message table of Quiventhalmor.exe, made by the build from src/constants/EventIds.h.\n")
set(list "")
foreach(id ${ids})
  string(APPEND mc "\nMessageId=${id}\nLanguage=English\n%1%0\n.\n")
  string(APPEND list "${id}\n")
endforeach()
if(MC)
  file(WRITE ${MC} "${mc}")
endif()
file(WRITE ${IDS} "${list}")
