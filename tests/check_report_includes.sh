#!/usr/bin/env bash
# The report programs reach the spreadsheet only through late-bound calls: a report
# module may include the automation layer, the launcher and its own folder's headers,
# and nothing of the engine or the writer. Fails naming every include that breaks this.
#   check_report_includes.sh SOURCE-DIR
set -uo pipefail
top=${1:?usage: check_report_includes.sh SOURCE-DIR}
status=0
for program in corvane velmora tessival orrindel; do
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    header=$(sed -E 's/^[^"]*"([^"]+)".*/\1/' <<<"${rest#*:}")
    case "$header" in
      automation/* | launcher/* | "$program"/*) ;;
      *)
        echo "${file#"$top"/}:$line: a report module includes \"$header\"; only automation/, launcher/ and $program/ headers are allowed"
        status=1
        ;;
    esac
  done < <(grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$top/$program"/*.cc "$top/$program"/*.h 2>/dev/null)
done
[ "$status" -eq 0 ] && echo "report modules include only automation/, launcher/ and their own headers"
exit "$status"
