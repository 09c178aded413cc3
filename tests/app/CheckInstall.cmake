# Installs the build into PREFIX and checks what a desktop needs is there.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(f bin/orbelin share/applications/orbelin.desktop share/icons/hicolor/scalable/apps/orbelin.svg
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
file(REMOVE_RECURSE "${PREFIX}")
