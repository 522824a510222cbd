#!/usr/bin/env bash
# Installs what building and testing the report programs needs (Debian 12, as root):
# the build packages, LibreOffice and openpyxl to read the reports back, the format
# checker, clang for the fuzz targets, and util-linux for running as another user.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/packages.sh"
bash "$here/ensure-packages.sh" "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
