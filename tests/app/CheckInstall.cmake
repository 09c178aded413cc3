# Installs the build into PREFIX and checks what a desktop needs is there.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(f bin/orbelin bin/orbelin-export bin/orbelin-snapshot share/man/man1/orbelin.1
          share/man/man1/orbelin-export.1 share/man/man1/orbelin-snapshot.1
          share/applications/screensavers/orbelin-xfce.desktop
          share/applications/screensavers/orbelin-mate.desktop share/applications/orbelin.desktop share/icons/hicolor/scalable/apps/orbelin.svg
          share/icons/hicolor/48x48/apps/orbelin.png share/icons/hicolor/256x256/apps/orbelin.png
          share/xscreensaver/config/orbelin.xml)
  if(NOT EXISTS "${PREFIX}/${f}")
    message(FATAL_ERROR "missing after install: ${f}")
  endif()
endforeach()
file(READ "${PREFIX}/share/applications/orbelin.desktop" entry)
foreach(line "Exec=orbelin" "Icon=orbelin" "Type=Application")
  string(FIND "${entry}" "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the desktop entry lacks ${line}")
  endif()
endforeach()
string(REGEX MATCH "Categories=[^\n]*Graphics;" graphics "${entry}")
if(NOT graphics)
  message(FATAL_ERROR "the desktop entry is not in the Graphics category")
endif()
# The screensaver settings read the module's name, its command and an option
# per effect.
file(READ "${PREFIX}/share/xscreensaver/config/orbelin.xml" saver)
foreach(part "<screensaver name=\"orbelin\"" "<command arg=\"--screensaver\"/>" "arg=\"--folder %\""
             "arg-set=\"--effect wheel\"" "arg=\"--cycle %\"")
  string(FIND "${saver}" "${part}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the screensaver settings file lacks ${part}")
  endif()
endforeach()

# Each installed program answers --help from the prefix, without a display.
set(ENV{QT_QPA_PLATFORM} offscreen)
set(ENV{DISPLAY} "")
foreach(program orbelin orbelin-export orbelin-snapshot)
  execute_process(COMMAND "${PREFIX}/bin/${program}" --help RESULT_VARIABLE result OUTPUT_VARIABLE help ERROR_QUIET)
  if(NOT result EQUAL 0 OR NOT help MATCHES "--effect <NAME>")
    message(FATAL_ERROR "the installed ${program} --help failed (${result}): ${help}")
  endif()
  if(program STREQUAL "orbelin")
    set(orbelin_help "${help}")
  endif()
endforeach()

# The man pages are the --help text as roff, with the sections man expects.
set(described_orbelin "Orbelin plays the .jpg photos")
set(described_orbelin-export "Runs Orbelin effects headless")
set(described_orbelin-snapshot "Runs one Orbelin effect headless")
foreach(program orbelin orbelin-export orbelin-snapshot)
  file(READ "${PREFIX}/share/man/man1/${program}.1" page)
  foreach(part ".TH " ".SH NAME\n${program} \\- " ".SH SYNOPSIS" ".SH DESCRIPTION\n${described_${program}}"
               ".SH OPTIONS" "\\fB\\-\\-effect <NAME>\\fR" ".SH SEE ALSO")
    string(FIND "${page}" "${part}" at)
    if(at LESS 0)
      message(FATAL_ERROR "the man page ${program}.1 lacks ${part}")
    endif()
  endforeach()
endforeach()

# Every desktop entry passes the freedesktop checks.
if(NOT DESKTOP_FILE_VALIDATE)
  message(FATAL_ERROR "desktop-file-validate not found (Debian package desktop-file-utils, see scripts/deps.sh)")
endif()
foreach(file applications/orbelin.desktop applications/screensavers/orbelin-xfce.desktop
             applications/screensavers/orbelin-mate.desktop)
  execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${PREFIX}/share/${file}" RESULT_VARIABLE result
                  OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(NOT result EQUAL 0 OR said MATCHES "error:|warning:")
    message(FATAL_ERROR "desktop-file-validate rejects ${file}: ${said}")
  endif()
endforeach()

# The menu entry's actions each start one effect the program knows, with a
# group of their own.
string(REGEX MATCH "--effect <NAME> +Start this effect at once, as its button does: ([a-z, \n]+)\\." known
       "${orbelin_help}")
string(REGEX MATCHALL "[a-z]+" effects "${CMAKE_MATCH_1}")
list(LENGTH effects count)
if(count LESS 10)
  message(FATAL_ERROR "no list of effects in orbelin --help: ${orbelin_help}")
endif()
if(NOT entry MATCHES "\nActions=([a-z;]+)\n")
  message(FATAL_ERROR "the desktop entry has no actions")
endif()
set(actions "${CMAKE_MATCH_1}")
list(REMOVE_ITEM actions "")
list(LENGTH actions count)
if(count LESS 4)
  message(FATAL_ERROR "the desktop entry has ${count} actions, not 4 or more")
endif()
foreach(action ${actions})
  if(NOT action IN_LIST effects)
    message(FATAL_ERROR "the desktop action ${action} is no effect of orbelin --help: ${effects}")
  endif()
  if(NOT entry MATCHES "\n\\[Desktop Action ${action}\\]\nName=[^\n]+\nExec=orbelin --effect ${action}\n")
    message(FATAL_ERROR "the desktop action ${action} lacks its group with a Name and Exec=orbelin --effect ${action}")
  endif()
endforeach()

# The screensaver daemons of Xfce and MATE each list their own entry and start
# the program in screensaver mode in the window they hand over; they run it
# only through a folder of modules they know, where a link points to it.
foreach(desktop XFCE MATE)
  string(TOLOWER "${desktop}" name)
  file(READ "${PREFIX}/share/applications/screensavers/orbelin-${name}.desktop" theme)
  foreach(line "Categories=Screensaver;" "Exec=orbelin --screensaver --root" "OnlyShowIn=${desktop};")
    string(FIND "${theme}" "\n${line}\n" at)
    if(at LESS 0)
      message(FATAL_ERROR "the screensaver entry orbelin-${name}.desktop lacks ${line}")
    endif()
  endforeach()
endforeach()
file(REAL_PATH "${PREFIX}/libexec/xscreensaver/orbelin" linked)
file(REAL_PATH "${PREFIX}/bin/orbelin" program)
if(NOT IS_SYMLINK "${PREFIX}/libexec/xscreensaver/orbelin" OR NOT linked STREQUAL program)
  message(FATAL_ERROR "libexec/xscreensaver/orbelin is no link to bin/orbelin")
endif()
file(REMOVE_RECURSE "${PREFIX}")
