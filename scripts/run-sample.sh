#!/usr/bin/env bash
# Builds the programs (Release, build/) and runs all four on the bundled sample exports,
# writing the reports into out/ at the top of the source tree; prints each report's path.
# Installs the build dependencies first (as root on Debian 12). A report that is already
# there is kept: a new run writes the next free name (-2, -3 ...).
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1

bash scripts/install-build-deps.sh || exit 1
mkdir -p build
if ! { cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >build/configure.log 2>&1 &&
  cmake --build build -j"$(nproc 2>/dev/null || echo 2)" \
    --target corvane velmora tessival orrindel >build/build.log 2>&1; }; then
  tail -n 60 build/configure.log build/build.log
  echo "run-sample: the build failed" >&2
  exit 1
fi

mkdir -p out
status=0
run() {
  local program=$1 sample=$2 path
  # The last line a program prints is the report's absolute path.
  if path=$(REPORT_OUTPUT_DIR=out REPORT_OPEN=0 "build/$program" "$sample" </dev/null); then
    echo "${path##*$'\n'}"
  else
    status=1
  fi
}
run corvane samples/inventory.txt
run tessival samples/inventory.txt
run velmora samples/spend.txt
run orrindel samples/spend.txt
exit "$status"
