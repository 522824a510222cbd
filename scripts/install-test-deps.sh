#!/usr/bin/env bash
# Installs what building and testing the report programs needs (Debian 12, as root):
# the build packages, LibreOffice 25.2 from bookworm-backports (scripts/ensure-libreoffice.sh),
# openpyxl, Gnumeric and ExcelJS (from npm, at the version
# tests/tools/package-lock.json pins, into tests/tools/node_modules) to read the reports
# back, the format checker, clang for the fuzz targets, util-linux for running as
# another user, and FreeType with Liberation Sans to check the committed font widths.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/packages.sh"
bash "$here/ensure-packages.sh" "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
bash "$here/ensure-libreoffice.sh"
command -v npm >/dev/null || bash "$here/ensure-packages.sh" "${NPM_PACKAGES[@]}"

tools="$here/../tests/tools"
installed="$tools/node_modules/exceljs/package.json"
wanted=$(sed -n 's/.*"exceljs": *"\([^"]*\)".*/\1/p' "$tools/package.json")
if [ ! -f "$installed" ] || ! grep -q "\"version\": *\"$wanted\"" "$installed"; then
  echo "install-test-deps: installing ExcelJS $wanted into tests/tools/node_modules"
  (cd "$tools" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi
