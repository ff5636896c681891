# What differs between the Windows packages, read by CPack for each generator: the .zip's
# files are in a folder of its own, the installer's go straight into the folder it is given.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()
