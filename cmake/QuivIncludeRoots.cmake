# Include roots that reach only part of src/, so that a layering slip fails to compile:
# a root is a folder in the build tree holding symbolic links to the parts of src/ that
# the library may see, under the names the sources use ("os/Os.h"). A library
# sees its own root and the roots of what it links, nothing else of src/.
#
#   quiv_include_root(<variable> <name> <part of src/>...)
#
# A part is a file or a folder of src/, linked as a whole. Sets <variable> to the root's path.
function(quiv_include_root variable name)
  set(root ${PROJECT_BINARY_DIR}/include-roots/${name})
  # Made anew at each configure, so that no link an earlier tree granted outlives the list
  # below. REMOVE_RECURSE removes a link, never what it points to.
  file(REMOVE_RECURSE ${root})
  foreach(part ${ARGN})
    get_filename_component(parent ${root}/${part} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${part} ${root}/${part} SYMBOLIC)
  endforeach()
  set(${variable} ${root} PARENT_SCOPE)
endfunction()

# One layer of the program: a static library of its sources that compiles against an include
# root of its own parts of src/ and sees, besides, what the layers it links make public.
#
#   quiv_layer(<library> PARTS <part of src/>... SOURCES <file>... [LINKS <library>...])
function(quiv_layer library)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "PARTS;SOURCES;LINKS")
  string(REGEX REPLACE "^quiv_" "" name ${library})
  quiv_include_root(root ${name} ${layer_PARTS})
  add_library(${library} STATIC ${layer_SOURCES})
  target_include_directories(${library} PUBLIC ${root})
  target_compile_options(${library} PRIVATE ${QUIV_WARNINGS})
  if(layer_LINKS)
    target_link_libraries(${library} PUBLIC ${layer_LINKS})
  endif()
endfunction()

# The proof that a root holds back what it must: a probe that includes <header> is compiled
# as a source of <library> would be, and the test passes only when that compile fails
# because the compiler found no such header. A probe that compiles, or fails for any other
# reason (a header found that fails on something it includes), fails the test.
#
#   quiv_expect_include_refused(<test name> <library> <header> <labels>)
function(quiv_expect_include_refused test library header labels)
  string(MAKE_C_IDENTIFIER "quiv_probe_${test}" probe)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/probes/${probe}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "#include \"${header}\"\n")
  add_library(${probe} OBJECT EXCLUDE_FROM_ALL ${source})
  target_compile_options(${probe} PRIVATE ${QUIV_WARNINGS})
  target_link_libraries(${probe} PRIVATE ${library})
  add_test(NAME ${test}
           COMMAND ${CMAKE_COMMAND} -D BUILD_DIR=${PROJECT_BINARY_DIR} -D TARGET=${probe}
                   -D HEADER=${header} -P ${PROJECT_SOURCE_DIR}/cmake/QuivExpectIncludeRefused.cmake)
  # The probes build in this build tree, whose ninja must not run twice at once.
  set_tests_properties(${test} PROPERTIES LABELS "${labels}" TIMEOUT 120
                       RESOURCE_LOCK quiv_build_tree)
endfunction()
