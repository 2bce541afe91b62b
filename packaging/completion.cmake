# Writes the bash completion of check-exercises from check-exercises.bash, with the options
# that the built checker's --help and merge --help name, and the collection's programs:
#   cmake -DCHECKER=<checker> -DPROGRAMS=<a,b,...> -DTEMPLATE=<check-exercises.bash>
#         -DOUTPUT=<file> -P completion.cmake

# The options that a --help lists: each entry's line starts with them, after two blanks.
function(options_of out)
  execute_process(COMMAND ${CHECKER} ${ARGN} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CHECKER} ${ARGN} --help: ${status}")
  endif()
  string(REGEX MATCHALL "\n  (-[a-zA-Z],)?--[a-z][a-z-]*" entries "${help}")
  set(options "")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "[\n ]" "" entry "${entry}")
    string(REPLACE "," " " entry "${entry}")
    string(APPEND options " ${entry}")
  endforeach()
  string(STRIP "${options}" options)
  set(${out} "${options}" PARENT_SCOPE)
endfunction()

options_of(OPTIONS)
options_of(MERGE_OPTIONS merge)
string(REPLACE "," " " PROGRAMS "${PROGRAMS}")
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
