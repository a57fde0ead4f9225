# The six programs, their names and what each shows, from their one list,
# web/demos.js (the gallery's and the player's): MODE13_PROGRAMS in the
# gallery's order, MODE13_DESCRIPTION_NAME for each, and MODE13_PROGRAM_LIST,
# a line "NAME<tab>DESCRIPTION" each. programs/list.sh reads the same list
# for the shell scripts.
set(demos_js ${PROJECT_SOURCE_DIR}/web/demos.js)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${demos_js})
file(STRINGS ${demos_js} demo_lines REGEX "^ *\\[\"[a-z0-9]+\", \"[^\"]*\"\\],?$")
set(MODE13_PROGRAMS)
set(MODE13_PROGRAM_LIST)
foreach(line IN LISTS demo_lines)
  string(REGEX MATCH "\\[\"([a-z0-9]+)\", \"([^\"]*)\"\\]" _ "${line}")
  list(APPEND MODE13_PROGRAMS ${CMAKE_MATCH_1})
  set(MODE13_DESCRIPTION_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  string(APPEND MODE13_PROGRAM_LIST "${CMAKE_MATCH_1}\t${CMAKE_MATCH_2}\n")
endforeach()
list(LENGTH MODE13_PROGRAMS count)
if(NOT count EQUAL 6)
  message(FATAL_ERROR "web/demos.js: found ${count} demos (${MODE13_PROGRAMS}), not six")
endif()
string(STRIP "${MODE13_PROGRAM_LIST}" MODE13_PROGRAM_LIST)
