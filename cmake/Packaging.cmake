# What the technician is handed. `cpack` in a build folder makes it:
#   a native build: importacao-tarvo_<version>_<arch>.deb, both programs, their manual pages
#     and the guide, depending on the Firebird client (loaded at run time, so no linker
#     dependency names it), Qt 6 (found by dpkg-shlibdeps) and Qt's Portuguese translations;
#   the Windows cross build: importacao-tarvo-<version>-windows-x64.zip, both programs (the
#     window ImportacaoTarvo.exe and the console program importacao-tarvo.exe) with LEIA-ME.txt
#     and the guide at the top of its folder; and importacao-tarvo-<version>-windows-x64.exe,
#     an installer (NSIS, Debian's makensis, our own script cmake/windows/NSIS.template.in) that
#     puts the same files in the folder of the store's VALDRIM.FDB, which the window opens
#     beside itself, with a Start-menu shortcut to the window and an uninstaller that removes
#     what it put and nothing else.
set(CPACK_PACKAGE_NAME importacao-tarvo)
set(CPACK_PACKAGE_VENDOR "ImportacaoTarvo")
# The maintainer's name and address are for the one who publishes the package to settle
# (TARVO_MAINTAINER); the default says so rather than give an address nobody reads.
set(TARVO_MAINTAINER "Equipe da ImportacaoTarvo <importacao-tarvo@example.com>" CACHE STRING
    "The Debian package's maintainer, name and address")
set(CPACK_PACKAGE_CONTACT "${TARVO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "importa dados do TARVO (dBase) para o banco VALDRIM")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  find_program(TARVO_MAKENSIS makensis)
  if(TARVO_MAKENSIS)
    list(APPEND CPACK_GENERATOR NSIS)
  endif()
  set(CPACK_PACKAGE_FILE_NAME importacao-tarvo-${PROJECT_VERSION}-windows-x64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)  # the .zip's; the installer has none (CPackOptions.cmake)
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CPackOptions.cmake)
  # The installer's script lines below keep their quotes and blanks.
  set(CPACK_VERBATIM_VARIABLES ON)

  # The installer: our own NSIS script (cmake/windows/NSIS.template.in), every text Portuguese.
  # Its folder is the store's VALDRIM.FDB's (the window opens the database beside itself); the
  # default is where the guide's examples keep it.
  set(CPACK_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/windows)
  set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "ImportacaoTarvo")
  set(CPACK_NSIS_INSTALL_ROOT "C:")
  set(CPACK_PACKAGE_INSTALL_DIRECTORY "Valdrim")
  set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
  set(CPACK_NSIS_MUI_ICON ${TARVO_ICON})
  set(CPACK_NSIS_MUI_UNIICON ${TARVO_ICON})
  set(CPACK_TARVO_COPYRIGHT "${TARVO_COPYRIGHT}")
  # A licence page only for a real licence, in Portuguese, which whoever publishes the kit
  # chooses; CPack's own placeholder is never shown.
  set(TARVO_INSTALLER_LICENCE "" CACHE FILEPATH "A licence text (Portuguese) for the installer's licence page; none: no page")
  if(TARVO_INSTALLER_LICENCE)
    set(CPACK_TARVO_LICENCE_PAGE "!insertmacro MUI_PAGE_LICENSE \"${TARVO_INSTALLER_LICENCE}\"")
  else()
    set(CPACK_TARVO_LICENCE_PAGE "")
  endif()
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION misc)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libfbclient2")
  if(TARVO_BUILD_APP)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", qt6-translations-l10n")
  endif()
  # Recommended, not required: the embedded engine serves direct local access
  # (VALDRIM_SERVIDOR empty) and gbak the guide's backup and restore; a machine that reaches the
  # store's server over the network needs neither.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "firebird3.0-server-core, firebird3.0-utils")
  string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "Importa os dados do sistema TARVO para o banco VALDRIM.\n"
      "Leva clientes, produtos, grupos, fornecedores e convênios das tabelas dBase\n"
      "do sistema antigo da farmácia para o banco Firebird VALDRIM.FDB do sistema\n"
      "novo: a janela ImportacaoTarvo e o programa de console importacao-tarvo\n"
      "(com simulação e cópia de segurança), com o guia do técnico.")
endif()
include(CPack)
