# Writes course-exercises(7), the collection, and <program>(1) for each program, gzipped, from
# the build's list of programs and the comment that opens each program's main.cpp:
#   cmake -DPROGRAMS=<a,b,...> -DSUBSYSTEMS=<subsystem of a,of b,...>
#         -DSUBSYSTEM_ORDER=<the subsystems, in the order listed> -DSOURCE_DIR=<sources>
#         -DOUTPUT_DIR=<dir> -DGZIP=<gzip> -DCASES=<cases folder, from the prefix>
#         -DVERSION=<version> -P program-manuals.cmake
# The pages land in <dir>/man7 and <dir>/man1.

string(REPLACE "," ";" programs "${PROGRAMS}")
string(REPLACE "," ";" subsystems "${SUBSYSTEMS}")
string(REPLACE "," ";" subsystem_order "${SUBSYSTEM_ORDER}")
string(TIMESTAMP month "%B %Y" UTC)
set(footer "\"${month}\" \"course-exercises ${VERSION}\" \"Course exercises\"")

# Text made fit for roff: backslashes written as \e, and no line starting with a control
# character. `name` is a name or a path, whose hyphens are minus signs, not hyphens.
function(roff text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "^([.'])" "\\\\&\\1" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
function(roff_name text out)
  roff("${text}" text)
  string(REPLACE "-" "\\-" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(write_page path text)
  file(WRITE ${path} "${text}")
  execute_process(COMMAND ${GZIP} -9 -n -c ${path} OUTPUT_FILE ${path}.gz RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${path}: ${status}")
  endif()
  file(REMOVE ${path})
endfunction()

file(MAKE_DIRECTORY ${OUTPUT_DIR}/man1 ${OUTPUT_DIR}/man7)
roff_name("${CASES}" cases_path)
foreach(subsystem IN LISTS subsystem_order)
  set(listing_${subsystem} "")
endforeach()
list(LENGTH programs count)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET programs ${i} program)
  list(GET subsystems ${i} subsystem)
  set(source ${SOURCE_DIR}/${subsystem}/${program}/main.cpp)
  # The description: the comment lines at the top of main.cpp, as one sentence.
  file(READ ${source} text)
  string(REGEX MATCH "^(//[^\n]*\n)+" comment "${text}")
  if(comment STREQUAL "")
    message(FATAL_ERROR "${source} does not start with a comment that says what it does")
  endif()
  string(REGEX REPLACE "(^|\n)// ?" "\\1" comment "${comment}")
  string(STRIP "${comment}" comment)
  string(REPLACE "\n" " " comment "${comment}")
  roff("${comment}" description)
  roff_name("${program}" name)
  roff_name("${subsystem}" group)
  # For the NAME line, the sentence in the form whatis shows: lower case first, no full stop.
  string(SUBSTRING "${description}" 0 1 first)
  string(SUBSTRING "${description}" 1 -1 rest)
  string(TOLOWER "${first}" first)
  string(REGEX REPLACE "\\.$" "" rest "${rest}")
  string(TOUPPER "${program}" title)

  write_page(${OUTPUT_DIR}/man1/${program}.1 ".TH ${title} 1 ${footer}
.SH NAME
${name} \\- ${first}${rest}
.SH SYNOPSIS
.B ${name}
.SH DESCRIPTION
${description}
.PP
One of the course's exercises, of the subsystem
.BR ${group} .
It takes no arguments: it reads whatever it needs from standard input and writes its dialogue
to standard output, exact to the byte, prompts, blanks, tabs and the last newline included.
.SH FILES
.TP
.IR prefix /${cases_path}/${name}.json
its cases, which
.BR check\\-exercises (1)
holds a student's version of it to; the
.I prefix
is the folder that holds the folder of this program, /usr for the Debian package
.SH SEE ALSO
.BR course\\-exercises (7),
.BR check\\-exercises (1)
")

  string(APPEND listing_${subsystem} ".TP\n.B ${name}\n${description}\n")
endforeach()
set(listing "")
foreach(subsystem IN LISTS subsystem_order)
  roff_name("${subsystem}" group)
  string(APPEND listing ".SS ${group}\n${listing_${subsystem}}")
endforeach()

write_page(${OUTPUT_DIR}/man7/course-exercises.7 ".TH COURSE-EXERCISES 7 ${footer}
.SH NAME
course\\-exercises \\- the console programs of an introductory programming course, and their cases
.SH DESCRIPTION
The collection holds ${count} small console programs, the exercises of an introductory
programming course: grade statistics, number theory, formula calculators, arrays and sorting,
sequences, tables and loop drills.
Each reads numbers from standard input, computes with loops and branches and prints its result.
Students run and read them; teachers use them as reference answers, so every dialogue is exact
to the byte: prompts, labels, doubled and trailing blanks, tabs, and whether the output ends
with a newline.
.PP
The programs take no arguments.
Type a program's name, then its input, or pipe the input in:
.PP
.RS
.nf
echo 12 18 | gcd\\-lcm
.fi
.RE
.PP
.BR check\\-exercises (1)
grades students' versions of them against their cases.
.SH PROGRAMS
The programs by subsystem, each with what it does; each also has a page of its own in
section 1, such as
.BR gcd\\-lcm (1).
${listing}.SH CASES
Each program's cases are one file,
.IR prefix /${cases_path}/ program .json,
where
.I prefix
is the folder that holds the programs' folder
.RI ( prefix /bin),
/usr for the Debian package: the input of each case, the whole output expected, byte for byte,
and, for a program that prompts, its dialogues at a terminal.
A teacher's own cases, in the same format, are added with
.BR \"check\\-exercises \\-\\-cases\" ;
the format is described in the README, /usr/share/doc/course\\-exercises/README.md in the
Debian package.
.SH FILES
.TP
.IR prefix /bin/ program
the programs, and check\\-exercises
.TP
.IR prefix /${cases_path}/
the cases, one file for each program
.SH SEE ALSO
.BR check\\-exercises (1)
")
