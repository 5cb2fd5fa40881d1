# Runs `corvix test` on a copy of this folder (failing snapshot checks write beside their references) and
# checks each test's line, the summary, the exit code, the JUnit file and the pictures the snapshot checks
# wrote. Inputs: CORVIX (the program), DIR (this folder), WORK (a scratch folder).
file(REMOVE_RECURSE "${WORK}")
file(COPY "${DIR}/" DESTINATION "${WORK}/suite")
set(suite "${WORK}/suite")
set(JUNIT "${WORK}/junit.xml")
execute_process(COMMAND "${CORVIX}" test "${suite}" --junit "${JUNIT}"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
# "." stands for ";" in these lines, which would split the list.
set(expected
  "ok   field_test/typed text goes into the focused field"
  "ok   runner_test/passes"
  "FAIL runner_test/fails by raising: [^\n]*runner_test.lua:7: raised on purpose"
  "FAIL runner_test/deadline expires: [^\n]*deadline passed: a condition that never holds did not hold within 5 frames"
  "ok   runner_test/waits until a condition holds"
  "ok   scroll_test/a drag scrolls the list"
  "ok   scroll_test/a press outside the list misses it"
  "ok   snapshot_test/a frame that matches its picture"
  "FAIL snapshot_test/a frame that differs from its picture: [^\n]*snapshot_test.lua:[0-9]+: the frame differs from ${suite}/snapshots/card.png: [0-9]+ pixels [^\n]*. the frame is ${suite}/snapshots/card.new.png, the difference ${suite}/snapshots/card.diff.png \\(corvix test --update-snapshots accepts it\\)"
  "FAIL snapshot_test/a picture without a reference: [^\n]*no reference picture ${suite}/snapshots/never taken.png. the frame is ${suite}/snapshots/never taken.new.png \\(corvix test --update-snapshots accepts it\\)"
  "ok   snapshot_test/names that leave the snapshots folder are refused"
  "ok   touch_test/a pinch opens two fingers apart"
  "ok   touch_test/the pinch helper lifts its fingers"
  "ok   touch_test/typed text, keys and the keyboard reach the input read-outs"
  "10 passed, 4 failed")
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
if(NOT junit MATCHES "<testsuites tests=\"14\" failures=\"4\">"
   OR NOT junit MATCHES "<testcase classname=\"runner_test\" name=\"fails by raising\">\n      <failure message=")
  message(FATAL_ERROR "unexpected JUnit file:\n${junit}")
endif()

# The failing checks wrote their frames (and a difference where a reference exists) beside the
# references; refused names wrote nothing.
file(GLOB_RECURSE pictures RELATIVE "${WORK}" "${WORK}/*.png")
list(SORT pictures)
set(expected_pictures suite/snapshots/card.diff.png suite/snapshots/card.new.png suite/snapshots/card.png
  "suite/snapshots/never taken.new.png")
if(NOT pictures STREQUAL expected_pictures)
  message(FATAL_ERROR "unexpected pictures after the run: ${pictures}")
endif()

# The filter keeps only matching tests; a folder without failures exits 0.
execute_process(COMMAND "${CORVIX}" test "${suite}" --filter "scroll_test/"
  RESULT_VARIABLE status OUTPUT_VARIABLE output)
if(NOT status EQUAL 0 OR NOT output MATCHES "2 passed, 0 failed\n$" OR output MATCHES "runner_test")
  message(FATAL_ERROR "unexpected filtered run (exit ${status}):\n${output}")
endif()
message("RUNNER CHECK PASSED")
