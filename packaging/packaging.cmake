# What is installed beside the programs and the checker, and the Debian package made of it all
# (make package): the manual pages, the bash completion, the README, the copyright and the
# changelog; then CPack's settings for its DEB generator.
#
# Every generated file is made by the build, under packaging/ of the build tree: the manual
# pages from the built checker's --help and the programs' own sources, the completion from the
# checker's --help and the list of programs, so that none of them can drift from what is built.

find_program(HELP2MAN help2man)
find_program(GZIP gzip REQUIRED)
option(REQUIRE_HELP2MAN "Stop where help2man is missing, rather than leave out check-exercises(1)"
       OFF)
if(BUILD_CHECKER AND NOT HELP2MAN)
  if(REQUIRE_HELP2MAN)
    message(FATAL_ERROR "check-exercises(1) is made with help2man (apt-get install help2man)")
  endif()
  message(STATUS "help2man not found: check-exercises(1) is not made")
endif()

set(packaging_out ${CMAKE_BINARY_DIR}/packaging)
set(cases_installed ${CMAKE_INSTALL_DATADIR}/course-exercises/cases)
set(doc_installed ${CMAKE_INSTALL_DATAROOTDIR}/doc/course-exercises)
set(packaging_outputs "")

# course-exercises(7), the collection, and one page in section 1 for each program, all from the
# list of programs and the comment that opens each program's main.cpp.
set(program_sources "")
set(program_pages "")
set(program_cases "")
set(subsystem_of_each "")
foreach(program IN LISTS PROGRAMS)
  list(APPEND program_sources ${CMAKE_SOURCE_DIR}/${SUBSYSTEM_OF_${program}}/${program}/main.cpp)
  list(APPEND program_pages ${packaging_out}/man1/${program}.1.gz)
  list(APPEND program_cases ${CMAKE_SOURCE_DIR}/cases/${program}.json)
  list(APPEND subsystem_of_each ${SUBSYSTEM_OF_${program}})
endforeach()
string(REPLACE ";" "," program_list "${PROGRAMS}")
string(REPLACE ";" "," subsystem_of_each "${subsystem_of_each}")
string(REPLACE ";" "," subsystem_order "${SUBSYSTEMS}")
add_custom_command(
  OUTPUT ${packaging_out}/man7/course-exercises.7.gz ${program_pages}
  COMMAND ${CMAKE_COMMAND} -DPROGRAMS=${program_list} -DSUBSYSTEMS=${subsystem_of_each}
          -DSUBSYSTEM_ORDER=${subsystem_order}
          -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUTPUT_DIR=${packaging_out} -DGZIP=${GZIP}
          -DCASES=${cases_installed} -DVERSION=${PROJECT_VERSION}
          -DCASES_SOURCE=${CMAKE_SOURCE_DIR}/cases
          -P ${CMAKE_CURRENT_LIST_DIR}/program-manuals.cmake
  DEPENDS ${program_sources} ${program_cases} ${CMAKE_CURRENT_LIST_DIR}/program-manuals.cmake
  COMMENT "Writing course-exercises(7) and the programs' manual pages"
  VERBATIM)
list(APPEND packaging_outputs ${packaging_out}/man7/course-exercises.7.gz ${program_pages})
install(FILES ${program_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${packaging_out}/man7/course-exercises.7.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man7)

if(BUILD_CHECKER)
  # check-exercises(1): the options from the built checker's --help (and merge --help) through
  # help2man, the other sections from check-exercises.h2m.
  if(HELP2MAN)
    add_custom_command(
      OUTPUT ${packaging_out}/man1/check-exercises.1.gz
      COMMAND ${CMAKE_COMMAND} -DCHECKER=$<TARGET_FILE:check-exercises> -DHELP2MAN=${HELP2MAN}
              -DINCLUDE=${CMAKE_CURRENT_LIST_DIR}/check-exercises.h2m -DGZIP=${GZIP}
              -DOUTPUT_DIR=${packaging_out} -P ${CMAKE_CURRENT_LIST_DIR}/checker-manual.cmake
      DEPENDS check-exercises ${CMAKE_CURRENT_LIST_DIR}/check-exercises.h2m
              ${CMAKE_CURRENT_LIST_DIR}/checker-manual.cmake
      COMMENT "Writing check-exercises(1) from its --help"
      VERBATIM)
    list(APPEND packaging_outputs ${packaging_out}/man1/check-exercises.1.gz)
    install(FILES ${packaging_out}/man1/check-exercises.1.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()

  # The completion, where bash-completion looks for it under the prefix.
  add_custom_command(
    OUTPUT ${packaging_out}/completion/check-exercises
    COMMAND ${CMAKE_COMMAND} -DCHECKER=$<TARGET_FILE:check-exercises> -DPROGRAMS=${program_list}
            -DTEMPLATE=${CMAKE_CURRENT_LIST_DIR}/check-exercises.bash
            -DOUTPUT=${packaging_out}/completion/check-exercises
            -P ${CMAKE_CURRENT_LIST_DIR}/completion.cmake
    DEPENDS check-exercises ${CMAKE_CURRENT_LIST_DIR}/check-exercises.bash
            ${CMAKE_CURRENT_LIST_DIR}/completion.cmake
    COMMENT "Writing the bash completion of check-exercises"
    VERBATIM)
  list(APPEND packaging_outputs ${packaging_out}/completion/check-exercises)
  install(FILES ${packaging_out}/completion/check-exercises
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()

# The package's maintainer, who also signs its changelog.
set(CPACK_PACKAGE_CONTACT
    "course-exercises maintainers <maintainers@users.noreply.c-seed-ccf57c57.example>"
    CACHE STRING "The Debian package's maintainer, as \"name <address>\"")

# The changelog of a package whose version is the collection's own, dated by SOURCE_DATE_EPOCH
# where it is set, so that the same sources give the same file.
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(CONFIGURE OUTPUT ${packaging_out}/changelog CONTENT
"course-exercises (${PROJECT_VERSION}) unstable; urgency=medium

  * Version ${PROJECT_VERSION} of the course's exercises, their cases and their checker.

 -- ${CPACK_PACKAGE_CONTACT}  ${changelog_date}
")
add_custom_command(
  OUTPUT ${packaging_out}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -DGZIP=${GZIP} -DFILE=${packaging_out}/changelog
          -P ${CMAKE_CURRENT_LIST_DIR}/gzip.cmake
  DEPENDS ${packaging_out}/changelog ${CMAKE_CURRENT_LIST_DIR}/gzip.cmake
  VERBATIM)
list(APPEND packaging_outputs ${packaging_out}/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_CURRENT_LIST_DIR}/copyright
              ${packaging_out}/changelog.gz
        DESTINATION ${doc_installed})
# The README's example assignment, its schema, its hidden cases and its dates, beside it.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${doc_installed}/examples)

add_custom_target(packaging-files ALL DEPENDS ${packaging_outputs})

# The Debian package: everything above under /usr, its library dependencies found by
# dpkg-shlibdeps, and bubblewrap for the box.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME course-exercises)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the course-exercises authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "console exercises of a programming course, and a grader for them")
# Lines of at most 79 characters, as Debian's tools show them.
list(LENGTH PROGRAMS program_count)
set(CPACK_PACKAGE_DESCRIPTION
    "The exercises of an introductory programming course, as ${program_count} small console
programs: grade statistics, number theory, formula calculators, arrays and
sorting, sequences, tables and loop drills. Each reads numbers from standard
input and prints its result, every dialogue exact to the byte, so that
teachers can use them as reference answers.

check-exercises grades students' versions of the programs (sources or
executables) against the collection's cases, every run in a bubblewrap box,
and writes a report, with JSON, JUnit XML, CSV and HTML result files.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS bubblewrap)
# Sources are compiled with the C++ compiler; executables are graded without one.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "g++ | c++-compiler")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
