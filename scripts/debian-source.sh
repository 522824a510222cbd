# Helpers for the scripts that build a library from Debian's own source package, once
# per machine, into a cache folder outside the clone:
#   ${REPORTS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/export-reports}/<name>
# Sourced; the caller names itself in `tool` first (for messages).
#   cached_result NAME RECIPE   prints the cached folder and exits when it holds a build of
#                               RECIPE (a digest of what the build is made of); otherwise
#                               takes the cache's lock for NAME (a second run waits for the
#                               first and takes its result) and sets `out` and `work`
#   fetch_source PACKAGE VERSION
#                               downloads the source package into $work and unpacks it,
#                               with Debian's patches, into $work/src; adds a deb-src entry
#                               for the system's own suites when none is there (as root)
#   store_result FOLDER         moves the finished FOLDER into the cache and prints it
# shellcheck shell=bash

cache_root=${REPORTS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/export-reports}

fail() {
  echo "$tool: $*${work:+ (logs in $work)}" >&2
  exit 1
}

cached_result() {
  out="$cache_root/$1"
  recipe=$2
  if _built; then
    echo "$out"
    exit 0
  fi
  mkdir -p "$cache_root"
  exec 9>"$out.lock"
  flock 9
  if _built; then
    echo "$out"
    exit 0
  fi
  work="$out.work"
  rm -rf "$work"
  mkdir -p "$work"
}

_built() { [[ -f $out/recipe && $(cat "$out/recipe") == "$recipe" ]]; }

fetch_source() {
  local package=$1 version=$2
  _get_source() {
    (cd "$work" && apt-get source --download-only -qq "$package=$version") >"$work/source.log" 2>&1
  }
  if ! _get_source; then
    [[ $(id -u) -eq 0 ]] || fail "no deb-src entry for $package $version; run as root to add one"
    if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
      sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
        >/etc/apt/sources.list.d/export-reports-src.sources
    elif [[ -f /etc/apt/sources.list ]]; then
      sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >/etc/apt/sources.list.d/export-reports-src.list
    else
      fail "no apt sources found to add a deb-src entry for"
    fi
    apt-get update -qq </dev/null >/dev/null
    _get_source || fail "apt-get source $package=$version failed: $(tail -n 1 "$work/source.log")"
  fi
  dpkg-source --no-check -x "$work/${package}_${version#*:}.dsc" "$work/src" >/dev/null ||
    fail "dpkg-source could not unpack $package $version"
}

store_result() {
  echo "$recipe" >"$1/recipe"
  rm -rf "$out"
  mv "$1" "$out"
  rm -rf "$work"
  echo "$out"
}
