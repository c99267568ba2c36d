# Runs the launcher example twice with a fixed frame time and compares the traces.
# -D EXE=... -D WORK=... -D SOURCE=...
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
foreach(Run 1 2)
    execute_process(
        COMMAND "${EXE}" /EngineTest/Maps/HeadlessTest -nullrender -FixedDeltaTime=0.0166667
                "-TraceFile=${WORK}/trace${Run}.txt" "-SavedDir=${WORK}/Saved"
        WORKING_DIRECTORY "${SOURCE}"
        RESULT_VARIABLE Result
        TIMEOUT 60)
    if(NOT Result EQUAL 0)
        message(FATAL_ERROR "run ${Run} exited with ${Result}")
    endif()
endforeach()
file(READ "${WORK}/trace1.txt" First)
file(READ "${WORK}/trace2.txt" Second)
if(NOT First STREQUAL Second)
    message(FATAL_ERROR "the two runs differ:\n${First}\n---\n${Second}")
endif()
foreach(Expected "subsystem initialize" "begin Mover pawn=X=100.000 Y=200.000 Z=92.000" "frame=30 time=0.500001"
        "endplay Mover reason=4" "subsystem deinitialize")
    string(FIND "${First}" "${Expected}" At)
    if(At EQUAL -1)
        message(FATAL_ERROR "the trace lacks \"${Expected}\":\n${First}")
    endif()
endforeach()
string(FIND "${First}" "frame=31" Extra)
if(NOT Extra EQUAL -1)
    message(FATAL_ERROR "the game ran past its quit request:\n${First}")
endif()
# The deinitialise line comes after end play: play ends before the subsystems go.
string(FIND "${First}" "endplay Mover" EndAt)
string(FIND "${First}" "subsystem deinitialize" DeinitAt)
if(DeinitAt LESS EndAt)
    message(FATAL_ERROR "the subsystems went before play ended:\n${First}")
endif()

# A broken map fails with a message and exit code 1.
execute_process(
    COMMAND "${EXE}" /EngineTest/Maps/Missing -nullrender -FixedDeltaTime=0.02
    WORKING_DIRECTORY "${SOURCE}"
    RESULT_VARIABLE Result
    ERROR_VARIABLE Stderr
    TIMEOUT 60)
if(NOT Result EQUAL 1 OR NOT Stderr MATCHES "cannot load the level /EngineTest/Maps/Missing")
    message(FATAL_ERROR "a missing map gave ${Result}: ${Stderr}")
endif()
