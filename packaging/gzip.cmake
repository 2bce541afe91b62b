# cmake -DGZIP=<gzip> -DFILE=<file> -P gzip.cmake: writes <file>.gz beside it, compressed as
# Debian wants a manual page or a changelog (-9, and no name or time stamp, so that the same
# file gives the same bytes).
execute_process(COMMAND ${GZIP} -9 -n -c ${FILE} OUTPUT_FILE ${FILE}.gz RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip ${FILE}: ${status}")
endif()
