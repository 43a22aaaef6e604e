# The link of a program that runs on any Windows: the C and C++ runtimes and winpthreads
# are linked in, so it imports only the system's own DLLs.
#
#   quiv_static_windows_program(<target> [WIDE_ENTRY] [TRIMMED])
#
# WIDE_ENTRY: -municode, the entry point is wmain or wWinMain.
# TRIMMED: unused functions and data dropped, and stripped in MinSizeRel, as the shipped
# exe is; programs whose size or mapped pages are compared with it link the same way.
function(quiv_static_windows_program target)
  cmake_parse_arguments(PARSE_ARGV 1 QUIV "WIDE_ENTRY;TRIMMED" "" "")
  set(options -static -static-libgcc -static-libstdc++)
  if(QUIV_WIDE_ENTRY)
    list(PREPEND options -municode)
  endif()
  if(QUIV_TRIMMED)
    # Only C++ sources: a resource script in the target must not get them.
    target_compile_options(${target} PRIVATE
      $<$<COMPILE_LANGUAGE:CXX>:-ffunction-sections -fdata-sections>)
    list(APPEND options -Wl,--gc-sections $<$<CONFIG:MinSizeRel>:-s>)
  endif()
  target_link_options(${target} PRIVATE ${options})
endfunction()
