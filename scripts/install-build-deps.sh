#!/usr/bin/env bash
# Installs what building the report programs needs (Debian 12, as root).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/packages.sh"
bash "$here/ensure-packages.sh" "${BUILD_PACKAGES[@]}"
