# Runs a program and checks how it ends: its exit status, the patterns its output (standard
# output and standard error together) must and must not show, and a file it must have made.
#
#   cmake -DPROGRAM=prog -DEMULATOR=list -DARGS=list -DSTATUS=n -DEXPECT=list -DREFUSE=list
#         -DFILE=path [-DREGISTRY=folder|-DREGISTRY=none] [-DWORKDIR=folder]
#         [-DSYSTEM_CLIENT=file] -P RunProgram.cmake
#
# The program's standard input is empty. FILE is removed before the run. REGISTRY names the
# folder of the Firebird installation that the registry gives the program for the run (none:
# no installation is registered); the value is removed after it. WORKDIR is the current
# folder of the run. SYSTEM_CLIENT is put in the system folder as fbclient.dll for the run.
if(FILE)
  file(REMOVE "${FILE}")
endif()
set(instances "HKLM\\SOFTWARE\\Firebird Project\\Firebird Server\\Instances")
function(registry)
  execute_process(COMMAND ${EMULATOR} reg ${ARGN} /reg:64 INPUT_FILE /dev/null OUTPUT_QUIET ERROR_QUIET)
endfunction()
if(REGISTRY)
  registry(delete "${instances}" /v DefaultInstance /f)
  if(NOT REGISTRY STREQUAL "none")
    registry(add "${instances}" /v DefaultInstance /t REG_SZ /d "${REGISTRY}" /f)
  endif()
endif()
if(SYSTEM_CLIENT)
  if(DEFINED ENV{WINEPREFIX})
    set(prefix "$ENV{WINEPREFIX}")
  else()
    list(GET EMULATOR 2 prefix)
  endif()
  set(system_client "${prefix}/drive_c/windows/system32/fbclient.dll")
  file(COPY_FILE "${SYSTEM_CLIENT}" "${system_client}")
endif()
if(NOT WORKDIR)
  set(WORKDIR .)
endif()
execute_process(
  COMMAND ${EMULATOR} ${PROGRAM} ${ARGS}
  WORKING_DIRECTORY "${WORKDIR}"
  INPUT_FILE /dev/null
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output
  TIMEOUT 120)
if(REGISTRY)
  registry(delete "${instances}" /v DefaultInstance /f)
endif()
if(SYSTEM_CLIENT)
  file(REMOVE "${system_client}")
endif()
message("${output}")
set(failures "")
if(NOT "${status}" STREQUAL "${STATUS}")
  string(APPEND failures "exit status ${status}, expected ${STATUS}\n")
endif()
foreach(pattern ${EXPECT})
  if(NOT output MATCHES "${pattern}")
    string(APPEND failures "output lacks: ${pattern}\n")
  endif()
endforeach()
foreach(pattern ${REFUSE})
  if(output MATCHES "${pattern}")
    string(APPEND failures "output shows: ${pattern}\n")
  endif()
endforeach()
if(FILE AND NOT EXISTS "${FILE}")
  string(APPEND failures "no file ${FILE}\n")
endif()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
