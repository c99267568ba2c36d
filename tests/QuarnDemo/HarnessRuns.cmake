# Runs the harness in the launcher and checks the result file byte for byte.
# -D EXE=... -D WORK=... -D SOURCE=...
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(Result "${WORK}/result.txt")

function(run_harness)
    execute_process(
        COMMAND "${EXE}" -nullrender -FixedDeltaTime=0.05 ${ARGN} "-SavedDir=${WORK}/Saved"
        WORKING_DIRECTORY "${SOURCE}"
        RESULT_VARIABLE Code
        OUTPUT_VARIABLE Out
        ERROR_VARIABLE Err
        TIMEOUT 240)
    if(NOT Code EQUAL 0)
        message(FATAL_ERROR "the run with ${ARGN} exited with ${Code}:\n${Out}\n${Err}")
    endif()
endfunction()

function(expect_result Text)
    string(HEX "${Text}" Want)
    file(READ "${Result}" Have HEX)
    if(NOT Have STREQUAL Want)
        file(READ "${Result}" Shown)
        message(FATAL_ERROR "the result file holds:\n${Shown}\nnot:\n${Text}")
    endif()
endfunction()

set(CRLF "\r\n")

# The performance mode: three large builds, then the summary alone.
run_harness(-QuarnPerf "-QuarnResult=${Result}")
set(Perf "QUARN_HARNESS done passed=0 failed=0${CRLF}")
expect_result("${Perf}")

# A second run appends to the same file; a mode that is not in the program fails and
# still ends the run.
run_harness(-QuarnNetServer "-QuarnResult=${Result}")
expect_result("${Perf}QUARN_CHECK FAIL mode_unavailable QuarnNetServer${CRLF}QUARN_HARNESS done passed=0 failed=1${CRLF}")

# A result path that is a folder: nothing is written and the run still ends.
run_harness(-QuarnNetServer "-QuarnResult=${WORK}")
if(NOT IS_DIRECTORY "${WORK}")
    message(FATAL_ERROR "the folder given as the result file was replaced")
endif()

# One walk of the demo game on its example map: the walk starts, ends with its nine
# checks in their order, and the run ends with the summary. What the walk achieves
# depends on the map's content, so only the shape of the result is checked here.
if(DEFINED GAME)
    set(Walk "${WORK}/walk.txt")
    set(EXE "${GAME}")
    run_harness(-QuarnWalk "-QuarnResult=${Walk}")
    file(STRINGS "${Walk}" WalkLines)
    set(Shape "")
    foreach(Line IN LISTS WalkLines)
        if(Line MATCHES "^QUARN_WALK (start|end) of walk 0: seed=")
            list(APPEND Shape "${CMAKE_MATCH_1}")
        elseif(Line MATCHES "^QUARN_CHECK (PASS|FAIL) walk0_(explore_ticks|every_room_walked|keys_tick|locks_tick|treasure_ticks|goal_ticks|all_floors_walked|no_trap|never_stuck) ")
            list(APPEND Shape "${CMAKE_MATCH_2}")
        elseif(Line MATCHES "^QUARN_HARNESS done ")
            list(APPEND Shape "done")
        endif()
    endforeach()
    set(Want start explore_ticks every_room_walked keys_tick locks_tick treasure_ticks goal_ticks
        all_floors_walked no_trap never_stuck end done)
    if(NOT Shape STREQUAL Want)
        file(READ "${Walk}" Shown)
        message(FATAL_ERROR "the walk's result file has the shape ${Shape}:\n${Shown}")
    endif()
endif()
