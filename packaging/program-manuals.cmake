# Writes course-exercises(7), the collection, and <program>(1) for each program, gzipped, from
# the build's list of programs, the comment that opens each program's main.cpp and the first
# case (and the terminal dialogue) of its case file, its worked example:
#   cmake -DPROGRAMS=<a,b,...> -DSUBSYSTEMS=<subsystem of a,of b,...>
#         -DSUBSYSTEM_ORDER=<the subsystems, in the order listed> -DSOURCE_DIR=<sources>
#         -DOUTPUT_DIR=<dir> -DGZIP=<gzip> -DCASES=<cases folder, from the prefix>
#         -DVERSION=<version> -DCASES_SOURCE=<the case files> -P program-manuals.cmake
# The pages land in <dir>/man7 and <dir>/man1.
cmake_minimum_required(VERSION 3.25)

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

# Bytes as a dialogue shows them, a roff line for each of their lines, to stand between .nf and
# .fi: tabs as the blanks to the next tab stop of a terminal (every 8 columns), and every
# character that roff would read as its own, or print otherwise, escaped: \, -, ', `, ^, ~ and a
# line's first character. Blanks that end a line do not show on a page, so `trailing` says
# which lines end with how many: "line 1 ends with 1 blank".
function(dialogue_lines text out trailing)
  set(lines "")
  set(ends "")
  set(number 0)
  string(LENGTH "${text}" left)
  while(left GREATER 0)
    string(FIND "${text}" "\n" at)
    if(at EQUAL -1)
      set(line "${text}")
      set(text "")
    else()
      string(SUBSTRING "${text}" 0 ${at} line)
      math(EXPR next "${at} + 1")
      string(SUBSTRING "${text}" ${next} -1 text)
    endif()
    string(FIND "${line}" "\t" tab)
    while(NOT tab EQUAL -1)
      math(EXPR blanks "8 - ${tab} % 8")
      string(REPEAT " " ${blanks} spaces)
      string(SUBSTRING "${line}" 0 ${tab} before)
      math(EXPR after "${tab} + 1")
      string(SUBSTRING "${line}" ${after} -1 rest)
      set(line "${before}${spaces}${rest}")
      string(FIND "${line}" "\t" tab)
    endwhile()
    math(EXPR number "${number} + 1")
    string(REGEX MATCH " +$" blanks "${line}")
    string(LENGTH "${blanks}" blanks)
    if(blanks GREATER 0)
      set(plural "s")
      if(blanks EQUAL 1)
        set(plural "")
      endif()
      if(NOT ends STREQUAL "")
        string(APPEND ends ", ")
      endif()
      string(APPEND ends "line ${number} ends with ${blanks} blank${plural}")
    endif()
    string(REPLACE "\\" "\\e" line "${line}")
    string(REPLACE "-" "\\-" line "${line}")
    string(REPLACE "'" "\\(aq" line "${line}")
    string(REPLACE "`" "\\(ga" line "${line}")
    string(REPLACE "^" "\\(ha" line "${line}")
    string(REPLACE "~" "\\(ti" line "${line}")
    string(APPEND lines "\\&${line}\n")
    string(LENGTH "${text}" left)
  endwhile()
  set(${out} "${lines}" PARENT_SCOPE)
  set(${trailing} "${ends}" PARENT_SCOPE)
endfunction()

# The input of a case as the argument of printf in a shell, in single quotes.
function(printf_argument input out)
  string(REPLACE "\\" "\\\\" input "${input}")
  string(REPLACE "%" "%%" input "${input}")
  string(REPLACE "'" "'\\''" input "${input}")
  string(REPLACE "\n" "\\n" input "${input}")
  string(REPLACE "\t" "\\t" input "${input}")
  set(${out} "'${input}'" PARENT_SCOPE)
endfunction()

# What is said after a dialogue of what does not show: the blanks that end its lines, that it
# prints nothing, or that its last line is not ended (the shell's prompt then follows on it).
function(unshown text of trailing out)
  set(said "")
  if(NOT trailing STREQUAL "")
    set(said ".PP\nBlanks that end a line do not show: of the ${of}, ${trailing}.\n")
  endif()
  string(LENGTH "${text}" length)
  if(length EQUAL 0)
    string(APPEND said ".PP\nIt prints nothing.\n")
  else()
    math(EXPR last "${length} - 1")
    string(SUBSTRING "${text}" ${last} 1 end)
    if(NOT end STREQUAL "\n")
      string(APPEND said ".PP\nIts output ends without a newline.\n")
    endif()
  endif()
  set(${out} "${said}" PARENT_SCOPE)
endfunction()

# The EXAMPLE section of a program's page: the first case of its file, its input piped in, and
# where the file has one, its dialogue at a terminal, what is typed shown as it is echoed.
function(example_section program out)
  set(file ${CASES_SOURCE}/${program}.json)
  file(READ ${file} json)
  string(JSON name ERROR_VARIABLE no_name GET "${json}" cases 0 name)
  string(JSON input ERROR_VARIABLE no_input GET "${json}" cases 0 input)
  string(JSON output ERROR_VARIABLE no_output GET "${json}" cases 0 output)
  if(no_name OR no_input OR no_output)
    message(FATAL_ERROR "${file}: cases[0] has no name, input or output")
  endif()
  set(command "$ ${program}")
  if(NOT input STREQUAL "")
    printf_argument("${input}" argument)
    set(command "$ printf ${argument} | ${program}")
  endif()
  dialogue_lines("${command}" command none)
  dialogue_lines("${output}" piped trailing)
  roff("${name}" name)
  unshown("${output}" output "${trailing}" piped_end)
  set(text ".SH EXAMPLE\nThe first of its cases, \\(lq${name}\\(rq, its input piped in:\n.PP\n.RS\n.nf\n${command}${piped}.fi\n.RE\n${piped_end}")
  string(JSON screen ERROR_VARIABLE no_dialogue GET "${json}" terminal 0 screen)
  if(NOT no_dialogue)
    string(JSON typed LENGTH "${json}" terminal 0 lines)
    math(EXPR last "${typed} - 1")
    foreach(i RANGE ${last})
      string(JSON after GET "${json}" terminal 0 lines ${i} screen)
      string(APPEND screen "${after}")
    endforeach()
    dialogue_lines("${screen}" held trailing)
    unshown("${screen}" screen "${trailing}" held_end)
    string(APPEND text ".PP\nThe same at a terminal, where what is typed shows as it is typed:\n.PP\n.RS\n.nf\n${held}.fi\n.RE\n${held_end}")
  endif()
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
  example_section(${program} example)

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
${example}.SH SEE ALSO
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
