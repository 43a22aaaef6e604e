# The oracle's rule (SimWindows.h): no file of the simulation takes a Windows number from
# the program's spelling. Run as a test: cmake -DSIM_DIR=<this folder> -P SharesNoNumbers.cmake
file(GLOB sources ${SIM_DIR}/*.h ${SIM_DIR}/*.cpp)
set(found "")
foreach(source ${sources})
  file(STRINGS ${source} lines REGEX "#include.*WinValues\\.h|Win::")
  foreach(line ${lines})
    get_filename_component(name ${source} NAME)
    string(APPEND found "\n  ${name}: ${line}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "the simulation uses the program's numbers:${found}")
endif()
