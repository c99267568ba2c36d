# Plays the demo headless on its default map and checks the status line it prints when
# it quits: the dungeon built and the player's pawn in the start room.
# -D EXE=... -D WORK=... -D SOURCE=...
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(run_demo OutVar)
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
    # Headless runs cannot take the pictures the picture-taking modes ask for.
    string(REGEX REPLACE "[^\n]*Screenshot refused: nothing is rendered[^\n]*\n?" "" Err "${Err}")
    if(NOT Err STREQUAL "")
        message(FATAL_ERROR "the run with ${ARGN} reported:\n${Err}")
    endif()
    set(${OutVar} "${Out}" PARENT_SCOPE)
endfunction()

function(expect_in_start_room Out Pawn)
    if(NOT Out MATCHES "QUARN_DEMO frames=([0-9]+) built=1 rooms=([0-9]+) start_room=([0-9]+) pawn=([A-Za-z]+) pawn_room=(-?[0-9]+)")
        message(FATAL_ERROR "no status line of a built dungeon in:\n${Out}")
    endif()
    set(Rooms ${CMAKE_MATCH_2})
    set(Start ${CMAKE_MATCH_3})
    set(Have ${CMAKE_MATCH_4})
    set(Room ${CMAKE_MATCH_5})
    if(Rooms LESS 2)
        message(FATAL_ERROR "a dungeon of ${Rooms} rooms:\n${Out}")
    endif()
    if(NOT Have STREQUAL Pawn)
        message(FATAL_ERROR "the pawn is a ${Have}, not a ${Pawn}:\n${Out}")
    endif()
    if(NOT Room EQUAL Start)
        message(FATAL_ERROR "the pawn is in room ${Room}, not in the start room ${Start}:\n${Out}")
    endif()
endfunction()

# The demo plays the example map with the explorer.
run_demo(Out -ExitAfterFrames=40)
expect_in_start_room("${Out}" QuarnDemoCharacter)

# The plug-in's own character on request.
run_demo(Out -ExitAfterFrames=40 -PluginCharacter)
expect_in_start_room("${Out}" QuarnExampleCharacter)

# A frame count that cannot be used stops the start with a message.
execute_process(COMMAND "${EXE}" -nullrender -ExitAfterFrames=0 WORKING_DIRECTORY "${SOURCE}"
    RESULT_VARIABLE Code OUTPUT_QUIET ERROR_VARIABLE Err TIMEOUT 60)
if(NOT Code EQUAL 1 OR NOT Err MATCHES "ExitAfterFrames")
    message(FATAL_ERROR "-ExitAfterFrames=0 exited with ${Code}: ${Err}")
endif()

# The checks mode over the shipped game: every check of the dungeon, its doors, walls,
# navigation, reroll, theme change and save slot passes.
file(WRITE "${WORK}/checks.txt" "")
run_demo(Out -QuarnChecks "-QuarnResult=${WORK}/checks.txt")
file(READ "${WORK}/checks.txt" Checks)
if(NOT Checks MATCHES "QUARN_HARNESS done passed=18 failed=0")
    message(FATAL_ERROR "the checks mode did not pass every check:\n${Checks}")
endif()

# The view-checks mode over the shipped game: the overview's cut-away through rebuilds by
# every request key, the exploded view and the big map.
file(WRITE "${WORK}/views.txt" "")
run_demo(Out -QuarnViewChecks "-QuarnResult=${WORK}/views.txt")
file(READ "${WORK}/views.txt" Views)
if(NOT Views MATCHES "QUARN_HARNESS done passed=15 failed=0")
    message(FATAL_ERROR "the view-checks mode did not pass every check:\n${Views}")
endif()

# The keys mode: keyboard, mouse and gamepad move and turn the demo's explorer.
file(WRITE "${WORK}/keys.txt" "")
run_demo(Out -QuarnKeys "-QuarnResult=${WORK}/keys.txt")
file(READ "${WORK}/keys.txt" Keys)
if(NOT Keys MATCHES "QUARN_HARNESS done passed=14 failed=0")
    message(FATAL_ERROR "the keys mode did not pass every check:\n${Keys}")
endif()

# The walk mode plays the shipped game unattended: every room, the key, the lock, the
# chest and the exit, with every walk check passing.
file(WRITE "${WORK}/walk.txt" "")
run_demo(Out -QuarnWalk "-QuarnResult=${WORK}/walk.txt")
file(READ "${WORK}/walk.txt" Walk)
if(NOT Walk MATCHES "QUARN_HARNESS done passed=([0-9]+) failed=0" OR CMAKE_MATCH_1 LESS 10)
    message(FATAL_ERROR "the walk did not pass every check:\n${Walk}")
endif()

# The doors mode over the four shipped themes: doors, frames, locks and chest lids.
file(WRITE "${WORK}/doors.txt" "")
run_demo(Out -QuarnDoors "-QuarnResult=${WORK}/doors.txt")
file(READ "${WORK}/doors.txt" Doors)
if(NOT Doors MATCHES "QUARN_HARNESS done passed=36 failed=0")
    message(FATAL_ERROR "the doors mode did not pass every check:\n${Doors}")
endif()
