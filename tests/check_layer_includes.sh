#!/usr/bin/env bash
# The layers below the automation-facing objects know nothing above them, and the objects
# know the writer (xlsx/) only through the presenter (engine/present.h). The build's
# libraries make a call against the grain fail to link; this check also catches an
# include that calls nothing. Tests (*_test.cc) may include anything.
#   check_layer_includes.sh SOURCE-DIR
set -uo pipefail
top=${1:?usage: check_layer_includes.sh SOURCE-DIR}
# folder: the headers its sources may include (prefixes), besides the standard library's
layers=(
  "base: base/"
  "parallel: parallel/"
  "automation: automation/ base/"
  "model: model/ base/"
  "engine/import: engine/import/ model/ engine/file_name.h engine/file_descriptor.h base/ parallel/ automation/cause.h automation/utf16.h"
  "engine/pivot: engine/pivot/ model/ engine/progress.h base/ parallel/"
  "engine/chart: engine/chart/ model/ base/"
  "xlsx: xlsx/ model/ base/ parallel/"
  "engine/objects: engine/objects/ engine/import/ engine/pivot/ engine/chart/ engine/present.h engine/application_settings.h engine/file_name.h engine/open_viewer.h engine/progress.h model/ automation/ base/ parallel/"
)
status=0
for layer in "${layers[@]}"; do
  dir=${layer%%:*}
  read -r -a allowed <<<"${layer#*:}"
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    header=$(sed -E 's/^[^"]*"([^"]+)".*/\1/' <<<"${rest#*:}")
    ok=0
    for prefix in "${allowed[@]}"; do
      case "$header" in "$prefix"*) ok=1 ;; esac
    done
    if [ "$ok" -eq 0 ]; then
      echo "${file#"$top"/}:$line: $dir/ includes \"$header\"; it may include only ${allowed[*]}"
      status=1
    fi
  done < <(find "$top/$dir" -maxdepth 1 \( -name '*.cc' -o -name '*.h' \) ! -name '*_test.cc' \
    -exec grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' {} +)
done
[ "$status" -eq 0 ] && echo "every layer includes only its own and lower layers' headers"
exit "$status"
