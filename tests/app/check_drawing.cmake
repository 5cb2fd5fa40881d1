# Drawing from the command line: a headless snapshot of the demo at the profile's screen size, and a window
# asked for where there is no display (one line, exit code 1).
#   cmake -DCORVIX=<corvix> -DWORK=<folder> -P check_drawing.cmake
file(REMOVE_RECURSE "${WORK}")
set(shot "${WORK}/shot.png")
execute_process(COMMAND "${CORVIX}" run --frames 3 --step 0.02 --quiet --data "${WORK}/data" --snapshot "${shot}"
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "snapshot run failed (${status}): ${errors}")
endif()
if(NOT EXISTS "${shot}")
  message(FATAL_ERROR "no snapshot was written")
endif()
# The PNG header's width and height: 1080 x 1920, the desktop profile's screen.
file(READ "${shot}" header LIMIT 24 HEX)
string(SUBSTRING "${header}" 32 16 size)
if(NOT size STREQUAL "0000043800000780")
  message(FATAL_ERROR "the snapshot is not 1080 x 1920 (IHDR size ${size})")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                        "${CORVIX}" run --window --quiet --data "${WORK}/data"
                RESULT_VARIABLE status ERROR_VARIABLE errors)
string(STRIP "${errors}" errors)
if(NOT status EQUAL 1 OR NOT errors MATCHES "^corvix: no display to open a window on" OR errors MATCHES "\n")
  message(FATAL_ERROR "a window without a display gave ${status}: ${errors}")
endif()
message("DRAWING FLAGS PASSED")
