# Writes the man page of a program from its --help text (Qt's option list):
# the usage line gives the SYNOPSIS, the lines below it the DESCRIPTION and
# each entry of the option list an item of OPTIONS.
#
#   cmake -DPROGRAM=bin/orbelin -DNAME=orbelin -DSUMMARY="..." -DVERSION=1.2.3
#         [-DSEE_ALSO="orbelin-export;orbelin-snapshot"] -DOUT=orbelin.1 -P ManPage.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var PROGRAM NAME SUMMARY VERSION OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "ManPage.cmake needs -D${var}=...")
  endif()
endforeach()

# --help needs no display; the offscreen platform keeps the tools that open
# one at start from failing without it.
set(ENV{QT_QPA_PLATFORM} offscreen)
# In a sanitizer build the leak check is the tests' business (with their
# suppressions), not the build's.
set(ENV{ASAN_OPTIONS} "detect_leaks=0")
execute_process(COMMAND "${PROGRAM}" --help OUTPUT_VARIABLE help RESULT_VARIABLE result ERROR_QUIET)
if(NOT result EQUAL 0 OR help STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} --help failed: ${result}")
endif()

# A CMake list splits at ';' and not inside square brackets: both stand in
# for themselves until the page is written.
string(REPLACE ";" "@semicolon@" help "${help}")
string(REPLACE "[" "@open@" help "${help}")
string(REPLACE "]" "@close@" help "${help}")
string(REPLACE "\n" ";" lines "${help}")

# Text as roff reads it: backslashes escaped, the dashes of options as minus
# signs (a hyphen elsewhere), no line taken for a request.
function(roff out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|[ (\"])--" "\\1\\\\-\\\\-" text "${text}")
  string(REGEX REPLACE "(^|[ (\"])-([a-zA-Z])" "\\1\\\\-\\2" text "${text}")
  string(REPLACE "@semicolon@" ";" text "${text}")
  string(REPLACE "@open@" "[" text "${text}")
  string(REPLACE "@close@" "]" text "${text}")
  if(text MATCHES "^[.']")
    set(text "\\&${text}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(synopsis "")
set(description "")
set(options "")
set(part usage)
foreach(line IN LISTS lines)
  if(part STREQUAL "usage")
    if(NOT line MATCHES "^Usage: [^ ]+ ?(.*)$")
      message(FATAL_ERROR "${PROGRAM} --help does not start with a usage line: ${line}")
    endif()
    roff(synopsis "${CMAKE_MATCH_1}")
    set(part description)
  elseif(line MATCHES "^(Options|Arguments):$")
    set(part options)
  elseif(part STREQUAL "description")
    if(NOT line STREQUAL "")
      roff(text "${line}")
      string(APPEND description "${text}\n")
    endif()
  elseif(line MATCHES "^  ([^ ]+( [^ ]+)*)(  +(.*))?$")
    # An entry: its options, two spaces or more, then the start of its text.
    string(REPLACE "-" "@dash@" names "${CMAKE_MATCH_1}")
    roff(names "${names}")
    string(REPLACE "@dash@" "\\-" names "${names}")
    roff(text "${CMAKE_MATCH_4}")
    string(APPEND options ".TP\n\\fB${names}\\fR\n")
    if(NOT text STREQUAL "")
      string(APPEND options "${text}\n")
    endif()
  elseif(line MATCHES "^   +([^ ].*)$")
    roff(text "${CMAKE_MATCH_1}")
    string(APPEND options "${text}\n")
  endif()
endforeach()
if(options STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} --help lists no options")
endif()

string(TOUPPER "${NAME}" title)
roff(name "${NAME}")
roff(summary "${SUMMARY}")
set(page ".TH ${title} 1 \"\" \"Orbelin ${VERSION}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\n${name} \\- ${summary}\n")
string(APPEND page ".SH SYNOPSIS\n.B ${name}\n${synopsis}\n")
string(APPEND page ".SH DESCRIPTION\n${description}")
string(APPEND page ".SH OPTIONS\n${options}")
if(SEE_ALSO)
  set(refs "")
  foreach(other IN LISTS SEE_ALSO)
    roff(other "${other}")
    list(APPEND refs ".BR ${other} (1)")
  endforeach()
  list(JOIN refs ",\n" refs)
  string(APPEND page ".SH SEE ALSO\n${refs}\n")
endif()
file(WRITE "${OUT}" "${page}")
