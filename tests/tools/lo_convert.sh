#!/usr/bin/env bash
# lo_convert.sh FILE OUTDIR FILTER SECONDS
# Has LibreOffice (headless) convert FILE into OUTDIR with the --convert-to FILTER
# ("pdf", a CSV filter with its tokens ...), as the read-back tools ask. Each run uses
# a private, throw-away profile, so that runs in parallel never share one, and is
# stopped after SECONDS. Prints LibreOffice's own output and exits 1 when it fails;
# which files it wrote is for the caller to check.
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: lo_convert.sh FILE OUTDIR FILTER SECONDS" >&2
  exit 2
fi
file=$1
outdir=$2
filter=$3
seconds=$4
[ -f "$file" ] || { echo "lo_convert.sh: $file: no such file" >&2; exit 1; }

soffice=$(command -v soffice || command -v libreoffice || true)
[ -n "$soffice" ] || { echo "lo_convert.sh: soffice not found (scripts/install-test-deps.sh installs it)" >&2; exit 1; }

profile=$(mktemp -d "${TMPDIR:-/tmp}/lo-profile.XXXXXX")
trap 'rm -rf "$profile"' EXIT

# HOME too points into the profile: LibreOffice writes other state below it.
if ! HOME="$profile" timeout --kill-after=10 "$seconds" \
  "$soffice" -env:UserInstallation="file://$profile/user" --headless --norestore \
  --nologo --nolockcheck --convert-to "$filter" --outdir "$outdir" "$file" \
  </dev/null >"$profile/log" 2>&1; then
  echo "lo_convert.sh: LibreOffice failed on $file:" >&2
  cat "$profile/log" >&2
  exit 1
fi
cat "$profile/log"
