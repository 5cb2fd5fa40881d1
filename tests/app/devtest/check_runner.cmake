# Runs `corvix test` on this folder and checks each test's line, the summary, the exit code and the JUnit
# file. Inputs: CORVIX (the program), DIR (this folder), JUNIT (a scratch file).
file(REMOVE "${JUNIT}")
execute_process(COMMAND "${CORVIX}" test "${DIR}" --junit "${JUNIT}"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
set(expected
  "ok   field_test/typed text goes into the focused field"
  "ok   runner_test/passes"
  "FAIL runner_test/fails by raising: [^\n]*runner_test.lua:7: raised on purpose"
  "FAIL runner_test/deadline expires: [^\n]*deadline passed: a condition that never holds did not hold within 5 frames"
  "ok   runner_test/waits until a condition holds"
  "FAIL runner_test/snapshots need the renderer: [^\n]*snapshots need the renderer"
  "ok   scroll_test/a drag scrolls the list"
  "ok   scroll_test/a press outside the list misses it"
  "ok   touch_test/a pinch opens two fingers apart"
  "ok   touch_test/the pinch helper lifts its fingers"
  "ok   touch_test/typed text, keys and the keyboard reach the input read-outs"
  "8 passed, 3 failed")
string(REGEX MATCHALL "\n" newlines "${output}")
list(LENGTH newlines lines)
list(LENGTH expected wanted)
if(NOT status EQUAL 1 OR NOT lines EQUAL wanted)
  message(FATAL_ERROR "unexpected run (exit ${status}, ${lines} lines):\n${output}\n${errors}")
endif()
foreach(line IN LISTS expected)
  if(NOT output MATCHES "(^|\n)${line}")
    message(FATAL_ERROR "no line \"${line}\" in:\n${output}")
  endif()
endforeach()
file(READ "${JUNIT}" junit)
if(NOT junit MATCHES "<testsuites tests=\"11\" failures=\"3\">"
   OR NOT junit MATCHES "<testcase classname=\"runner_test\" name=\"fails by raising\">\n      <failure message=")
  message(FATAL_ERROR "unexpected JUnit file:\n${junit}")
endif()

# The filter keeps only matching tests; a folder without failures exits 0.
execute_process(COMMAND "${CORVIX}" test "${DIR}" --filter "scroll_test/"
  RESULT_VARIABLE status OUTPUT_VARIABLE output)
if(NOT status EQUAL 0 OR NOT output MATCHES "2 passed, 0 failed\n$" OR output MATCHES "runner_test")
  message(FATAL_ERROR "unexpected filtered run (exit ${status}):\n${output}")
endif()
message("RUNNER CHECK PASSED")
