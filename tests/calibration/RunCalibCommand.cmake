cmake_minimum_required(VERSION 3.25)
# Lays out the example root and runs `tessaly calib` on it.
#   TESSALY, EXAMPLE_ROOT   the host and scripts/example-root
#   ROOT                    a folder that is emptied first
#   ARGS                    global options before the command (a list)
#   EXPECTED                file of lines that must each appear as a whole output line
#   FORBIDDEN               optional regular expression no output line may match
file(REMOVE_RECURSE "${ROOT}")
execute_process(COMMAND bash "${EXAMPLE_ROOT}" "${ROOT}" RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "example-root failed (${rc}): ${err}")
endif()
foreach(name VSM-1042.CFG PREAMP-2210.CFG MOTOR-3305.CFG OVEN-0512.CFG HEATERSTICK.CFG
             VSMCOIL-7781.CFG)
  if(NOT EXISTS "${ROOT}/VSM/Calibration/${name}")
    message(FATAL_ERROR "example-root did not copy ${name}")
  endif()
endforeach()

execute_process(COMMAND "${TESSALY}" --root "${ROOT}" ${ARGS} calib
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tessaly calib exited with ${rc}: ${err}")
endif()
set(padded "\n${out}")
file(READ "${EXPECTED}" expected)
string(REGEX REPLACE "\n$" "" expected "${expected}")
string(REPLACE "\n" ";" expected_lines "${expected}")
foreach(line IN LISTS expected_lines)
  string(FIND "${padded}" "\n${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "missing output line '${line}' in:\n${out}")
  endif()
endforeach()
# "\n" in the pattern as given on the command line means a line end.
string(REPLACE "\\n" "\n" FORBIDDEN "${FORBIDDEN}")
if(FORBIDDEN AND padded MATCHES "\n(${FORBIDDEN})")
  message(FATAL_ERROR "unexpected output '${CMAKE_MATCH_1}' in:\n${out}")
endif()
