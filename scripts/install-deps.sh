#!/usr/bin/env bash
# Installs the Debian 12 packages the program, its tests and its demo need (help2man makes the
# manual pages from the programs' --help; pandoc the guide's HTML; lintian checks the .deb; dpkg-dev lets CPack find the .deb's dependencies;
# locales gives the sources of the decimal-comma locale some tests build; clang-format checks
# the sources' format).
set -euo pipefail
PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev libgl-dev qt6-translations-l10n
  firebird-dev libfbclient2 firebird3.0-server firebird3.0-utils
  googletest libgtest-dev
  libcli11-dev nlohmann-json3-dev
  xvfb xauth fonts-dejavu-core
  locales
  help2man dpkg-dev pandoc lintian
  clang-format
)
"$(dirname "$0")/apt-install.sh" "${PACKAGES[@]}"
# The packaged server starts as a system service; the tests and the demo run servers of their
# own on private ports and never need it.
