# Writes check-exercises(1), gzipped, into <dir>/man1: help2man makes it from the built
# checker's --help, with the sections of check-exercises.h2m, and a section on the merge
# command made, also by help2man, from `check-exercises merge --help`:
#   cmake -DCHECKER=<checker> -DHELP2MAN=<help2man> -DINCLUDE=<check-exercises.h2m>
#         -DGZIP=<gzip> -DOUTPUT_DIR=<dir> -P checker-manual.cmake

set(work ${OUTPUT_DIR}/checker-manual)
file(MAKE_DIRECTORY ${work} ${OUTPUT_DIR}/man1)

function(help2man output)
  execute_process(COMMAND ${HELP2MAN} --no-info ${ARGN} --output=${output} ${CHECKER}
                  RESULT_VARIABLE status ERROR_VARIABLE said)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "help2man ${CHECKER} ${ARGN}: ${said}")
  endif()
endfunction()

# The text of a section of a page that help2man wrote, without its heading.
function(section page name out)
  string(FIND "${page}" ".SH ${name}\n" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "help2man wrote no ${name} for check-exercises merge")
  endif()
  string(LENGTH ".SH ${name}\n" heading)
  math(EXPR start "${start} + ${heading}")
  string(SUBSTRING "${page}" ${start} -1 text)
  string(FIND "${text}" "\n.SH " end)
  if(NOT end EQUAL -1)
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${text}" 0 ${end} text)
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

help2man(${work}/merge.1 "--help-option=merge --help" "--name=merge")
file(READ ${work}/merge.1 merge)
section("${merge}" SYNOPSIS synopsis)
section("${merge}" DESCRIPTION description)
section("${merge}" OPTIONS options)
# "merge" is a word to type, not an argument to fill in.
string(REPLACE "\\fI\\,merge \\/\\fR" "\\fBmerge\\fR " synopsis "${synopsis}")
file(WRITE ${work}/merge.h2m "[>SYNOPSIS]
.br
${synopsis}
[THE MERGE COMMAND]
${synopsis}.PP
${description}.SS \"Options:\"
${options}")

help2man(${work}/check-exercises.1 --include=${INCLUDE} --include=${work}/merge.h2m)
execute_process(COMMAND ${GZIP} -9 -n -c ${work}/check-exercises.1
                OUTPUT_FILE ${OUTPUT_DIR}/man1/check-exercises.1.gz RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip check-exercises.1: ${status}")
endif()
