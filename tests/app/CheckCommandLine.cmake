# Runs orbelin with no display and checks, for each case, its exit code and
# that what it says (stdout and stderr together) matches a regular expression.
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})
unset(ENV{QT_QPA_PLATFORM})
# A home of our own, with a Pictures folder (what --effect alone plays) or
# without one.
set(home "${WORK}/home")
set(bare_home "${WORK}/bare-home")
file(REMOVE_RECURSE "${home}" "${bare_home}")
file(MAKE_DIRECTORY "${home}/Pictures" "${bare_home}")
function(use_home dir)
  set(ENV{HOME} "${dir}")
  set(ENV{XDG_CONFIG_HOME} "${dir}/.config")
endfunction()
use_home("${home}")
set(failures 0)
function(expect code pattern)
  execute_process(COMMAND "${ORBELIN}" ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out
                  TIMEOUT 60)
  if(NOT "${result}" STREQUAL "${code}" OR NOT "${out}" MATCHES "${pattern}")
    message(SEND_ERROR "orbelin ${ARGN}: exit ${result} (wanted ${code}), said:\n${out}")
    math(EXPR n "${failures} + 1")
    set(failures ${n} PARENT_SCOPE)
  endif()
endfunction()

expect(2 "^orbelin: Unknown option 'nosuch'" --nosuch)
expect(2 "^orbelin: Missing value after '--folder'" --folder)
expect(2 "^orbelin: no such folder: " --folder "${WORK}/no-such-folder")
expect(2 "^orbelin: unknown effect \"nosuch\". choose one of logo, pages" --effect nosuch)
expect(2 "^orbelin: --quit-after must be a positive number" --quit-after 0)
expect(2 "^orbelin: no such folder: .*stray" stray)
expect(2 "^orbelin: unexpected argument \"second\": one folder at most" "${home}/Pictures" second)
expect(2 "^orbelin: no display to open a window on" "${home}/Pictures" --effect WALL)
expect(0 "^logo +photos fly.*\nwheel +twelve photos" --list-effects)
# Right options, but nowhere to show a window.
expect(2 "^orbelin: no display to open a window on" --effect logo)
expect(2 "^orbelin: no display to open a window on")
expect(0 "--effect <NAME>" --help)
expect(0 "--all-types +Take every photo type" --help)
expect(2 "^orbelin: Unexpected value after '--all-types'" --all-types=yes)
expect(2 "^orbelin: no display to open a window on" --all-types --folder "${home}/Pictures")
# No Pictures folder: --effect alone is told so at once, with or without a
# display (nothing waits for anyone to close a message box).
use_home("${bare_home}")
expect(2 "^orbelin: no such folder: .*bare-home/Pictures, the Pictures folder that --effect plays" --effect wall)
set(ENV{QT_QPA_PLATFORM} offscreen)
expect(2 "^orbelin: no such folder: .*bare-home/Pictures" --effect wall --quit-after 1)
unset(ENV{QT_QPA_PLATFORM})
use_home("${home}")
expect(0 "^Orbelin [0-9]+\\.[0-9]+" --version)
expect(0 "--defaults +Start from the default choices" --help)

# The saved choices: --effect alone plays the saved folder (--defaults: the
# Pictures folder); a damaged file is told in one line.
set(conf "${home}/.config/orbelin/orbelin.conf")
file(WRITE "${conf}" "[General]\nfolder=${WORK}/gone\nsheetZoom=maybe\n")
expect(2 "^orbelin: ignored in the settings file .*orbelin.conf, damaged or out of range: sheetZoom\norbelin: no such folder: .*gone, the saved folder that --effect plays" --effect wall)
expect(2 "^orbelin: no display to open a window on" --effect wall --defaults)
# A run that ends: the choices are saved, but not the command line's folder
# and all-types.
set(ENV{QT_QPA_PLATFORM} offscreen)
# Lines of Qt's own (the offscreen platform's, the runtime folder's), not ours.
set(qt_says "(\n|([^o\n]|o[^r\n])[^\n]*\n)*")
file(WRITE "${conf}" "[General]\nfolder=${home}/kept\nallPhotoTypes=false\nlogoText=Kept\n")
expect(0 "^${qt_says}$" --folder "${home}/Pictures" --all-types --quit-after 0.01)
file(READ "${conf}" saved)
if(NOT saved MATCHES "folder=[^\n]*/kept\n" OR NOT saved MATCHES "allPhotoTypes=false" OR NOT saved MATCHES "logoText=Kept"
   OR NOT saved MATCHES "sheetZoom=true")
  message(SEND_ERROR "the run saved the command line's options, or not its own choices:\n${saved}")
  math(EXPR failures "${failures} + 1")
endif()
# Nowhere to save: one line, and the run ends as ever.
file(REMOVE_RECURSE "${home}/.config")
file(WRITE "${home}/.config" "")
expect(0 "^${qt_says}orbelin: cannot save the settings in [^\n]*\n${qt_says}$" --quit-after 0.01)
file(REMOVE "${home}/.config")
unset(ENV{QT_QPA_PLATFORM})

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} command line(s) answered wrongly")
endif()
