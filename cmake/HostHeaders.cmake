# Headers that a cross build takes from the host's packages: header-only libraries (CLI11,
# nlohmann-json) and Firebird's public headers. The host's /usr/include cannot go on the
# target's include path (the host's C library headers would come with it), so the entries
# asked for, and only them, are copied into a folder of the build when it is configured.
#
#   tarvo_host_headers(TARGET name FROM folder ENTRIES file-or-folder...)
#
# makes the imported target `name` whose include folder holds the copies.
function(tarvo_host_headers)
  cmake_parse_arguments(arg "" "TARGET;FROM" "ENTRIES" ${ARGN})
  string(MAKE_C_IDENTIFIER "${arg_TARGET}" folder)
  set(copy ${CMAKE_BINARY_DIR}/host-headers/${folder})
  foreach(entry ${arg_ENTRIES})
    if(NOT EXISTS "${arg_FROM}/${entry}")
      message(FATAL_ERROR "${arg_FROM}/${entry} is missing (wanted for ${arg_TARGET})")
    endif()
    file(COPY "${arg_FROM}/${entry}" DESTINATION ${copy})
  endforeach()
  add_library(${arg_TARGET} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${arg_TARGET} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${copy})
endfunction()

# A header-only package: found as usual in a native build, its headers taken from the host's
# /usr/include in a cross build.
#
#   tarvo_header_only_package(PACKAGE name TARGET target ENTRIES file-or-folder...)
macro(tarvo_header_only_package)
  cmake_parse_arguments(header_only "" "PACKAGE;TARGET" "ENTRIES" ${ARGN})
  if(CMAKE_CROSSCOMPILING)
    tarvo_host_headers(TARGET ${header_only_TARGET} FROM /usr/include ENTRIES ${header_only_ENTRIES})
  else()
    find_package(${header_only_PACKAGE} REQUIRED)
  endif()
endmacro()
