# Refuses an include that runs against the layers. Run as
#   cmake -DROOT=<tree> -P LayerCheck.cmake
# It reads every #include in the production folders of ROOT and fails, naming each offending
# line, when a file includes a folder of ours that is not its own or below it, includes Qt
# outside app/, or includes the Win32 API in the presenter, which both windows share. A layer's public headers lie in <layer>/include/<layer>/ and its private ones in
# <layer>/, included without the folder; a public header that includes a private one (a header
# named without a folder, in quotes) is refused too, as every user of the layer would miss it.
#
#   convert  <-  dbf, firebird  <-  import  <-  presenter  <-  app, win, console
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED ROOT)
  message(FATAL_ERROR "LayerCheck: give the tree to check with -DROOT=<folder>")
endif()

set(below_convert  convert)
set(below_dbf      dbf convert)
set(below_firebird firebird convert)
set(below_import   import dbf firebird convert)
set(below_presenter presenter import dbf firebird convert)
set(below_app      app presenter import dbf firebird convert)
set(below_win      win presenter import dbf firebird convert)
set(below_console  console presenter import dbf firebird convert)
set(layers convert dbf firebird import presenter app win console)
set(qt_allowed app)
set(win32_refused presenter)

set(refused "")
set(checked 0)
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE files LIST_DIRECTORIES false
    "${ROOT}/${layer}/*.h" "${ROOT}/${layer}/*.hpp" "${ROOT}/${layer}/*.cpp" "${ROOT}/${layer}/*.cc")
  foreach(file IN LISTS files)
    math(EXPR checked "${checked} + 1")
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    file(RELATIVE_PATH shown "${ROOT}" "${file}")
    set(public FALSE)
    if(shown MATCHES "^${layer}/include/")
      set(public TRUE)
      if(NOT shown MATCHES "^${layer}/include/${layer}/[^/]+$")
        list(APPEND refused "${shown}: a public header of ${layer}/ lies outside ${layer}/include/${layer}/")
      endif()
    endif()
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" header "${line}")
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<")
        # Qt's headers: <QWidget>, <QtCore/qglobal.h>...
        if(header MATCHES "^Q[A-Za-z]" AND NOT header MATCHES "\\.h$" OR header MATCHES "^Qt[A-Za-z]*/")
          if(NOT layer IN_LIST qt_allowed)
            list(APPEND refused "${shown}: Qt outside app/: ${line}")
          endif()
        endif()
        # The Win32 API's headers: <windows.h>, <shlobj.h>, <CommCtrl.h>...
        string(TOLOWER "${header}" lower)
        if(layer IN_LIST win32_refused AND lower MATCHES
           "^(windows|windef|winbase|winuser|wingdi|winnt|winreg|shlobj|shellapi|shlwapi|commctrl|commdlg|objbase|ole2|uxtheme|dwmapi)\\.h$")
          list(APPEND refused "${shown}: the Win32 API in ${layer}/: ${line}")
        endif()
      elseif(header MATCHES "^([A-Za-z0-9_]+)/")
        set(folder "${CMAKE_MATCH_1}")
        if(folder IN_LIST layers AND NOT folder IN_LIST below_${layer})
          list(APPEND refused "${shown}: ${layer}/ may not include ${folder}/: ${line}")
        endif()
      elseif(public)
        list(APPEND refused "${shown}: a public header includes a private one: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "LayerCheck: no source file under ${ROOT}")
endif()
if(refused)
  list(JOIN refused "\n  " text)
  message(FATAL_ERROR "Includes against the layers:\n  ${text}")
endif()
message(STATUS "LayerCheck: ${checked} files, every include runs downward")
