#!/bin/bash
# Installation test: builds the project once (Release, in a scratch folder), installs it
# into a scratch prefix and checks the programs, manual pages and sample exports there.
# Then, as root, it builds the Debian package from the same build, installs it with
# apt-get, checks the programs and manual pages on the system, and removes it again.
#
#   tests/install_test.sh [SOURCE-DIR [BUILD-DIR]]
#
# SOURCE-DIR defaults to the folder above this script. BUILD-DIR, when given, is used
# for the build and kept, so a second run only rebuilds what changed.
# REPORTS_TEST_DEB=1 asks for the package checks, REPORTS_TEST_DEB=0 leaves them out; by
# default it runs when the test runs as root.
# Exit status: 0 passed, 1 failed, 77 a tool the test needs is missing.

set -u -o pipefail
export LC_ALL=C.UTF-8

source_dir=$(cd "${1:-$(dirname "$0")/..}" && pwd) || exit 1
programs=(corvane velmora tessival orrindel)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/install-test.XXXXXX") || exit 1
build_dir=${2:-$scratch/build}
prefix=$scratch/prefix
log=$scratch/log
package=""
installed_by_us=0
failures=0

cleanup() {
  if [[ $installed_by_us == 1 ]]; then
    echo "cleanup: removing $package"
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 remove -y -qq "$package" >/dev/null 2>&1
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
ok() { echo "ok: $*"; }
# Runs a step quietly; on failure shows its output and stops the test.
run_step() {
  local what=$1
  shift
  if ! "$@" >"$log" 2>&1; then
    echo "FAIL: $what"
    tail -n 40 "$log"
    exit 1
  fi
  ok "$what"
}
need() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is not installed (needed for this test)"
      exit 77
    fi
  done
}

need cmake groff man gzip

# One build serves the installation and the package.
run_step "configure a Release build" \
  cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DREPORTS_TESTS=OFF
run_step "build" cmake --build "$build_dir" --parallel "$(nproc 2>/dev/null || echo 2)"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
package=$(sed -n 's/^REPORTS_PACKAGE_NAME:STRING=//p' "$build_dir/CMakeCache.txt")
[[ -n $version && -n $package ]] || { fail "no version or package name in the build"; exit 1; }

# The programs answer --version with their name and the project's version.
check_version() {
  local program=$1 path=$2 out
  if ! out=$("$path" --version 2>&1); then
    fail "$path --version exits with a failure status: $out"
  elif [[ $out != "$program $version" ]]; then
    fail "$path --version prints '$out', not '$program $version'"
  else
    ok "$path --version: $out"
  fi
}

# A manual page renders through man(1) and groff reports no warning about it.
check_page() {
  local page=$1 out warnings
  warnings=$( { gzip -dcf "$page" | groff -man -Tutf8 -ww -z; } 2>&1)
  if [[ -n $warnings ]]; then
    fail "groff warns about $page: $warnings"
    return
  fi
  if ! out=$(MANWIDTH=80 man -l "$page" 2>&1) || [[ $out != *SYNOPSIS* || $out != *"EXIT STATUS"* ]]; then
    fail "man -l $page does not render: $out"
    return
  fi
  ok "$page renders without warnings"
}

echo "== cmake --install into a scratch prefix"
run_step "install into the prefix" cmake --install "$build_dir" --prefix "$prefix"
for program in "${programs[@]}"; do
  if [[ ! -x $prefix/bin/$program ]]; then
    fail "bin/$program is not installed"
    continue
  fi
  check_version "$program" "$prefix/bin/$program"
  page=$(compgen -G "$prefix/share/man/man1/$program.1*" | head -n 1)
  if [[ -z $page ]]; then
    fail "share/man/man1/$program.1 is not installed"
  else
    check_page "$page"
  fi
done
docdir=$prefix/share/doc/$package
for sample in "$source_dir"/samples/*.txt; do
  [[ -e $sample ]] || continue
  if cmp -s "$sample" "$docdir/examples/${sample##*/}"; then
    ok "sample ${sample##*/} installed"
  else
    fail "sample ${sample##*/} is not installed in share/doc/$package/examples"
  fi
done
if [[ -e $source_dir/README.md ]] && ! cmp -s "$source_dir/README.md" "$docdir/README.md"; then
  fail "README.md is not installed in share/doc/$package"
fi
# Nothing else lands in the prefix (no libraries, headers or test programs).
stray=$(cd "$prefix" && find . -type f ! -path './bin/*' ! -path './share/man/man1/*' \
  ! -path "./share/doc/$package/*")
[[ -z $stray ]] || fail "unexpected files installed: $stray"

# The Debian package.
# dpkg's state of a package: "" when unknown, else e.g. "ii" installed, "un" not installed.
package_state() { dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null | tr -d ' '; }
want_deb=${REPORTS_TEST_DEB:-}
if [[ -z $want_deb ]]; then
  if [[ $(id -u) == 0 ]]; then want_deb=1; else want_deb=0; fi
fi
missing=""
for tool in cpack dpkg-deb dpkg-query dpkg-shlibdeps apt-get; do
  command -v "$tool" >/dev/null || missing+=" $tool"
done
existing=""
for program in "${programs[@]}"; do
  if command -v "$program" >/dev/null; then existing+=" $(command -v "$program")"; fi
done
state=$(package_state "$package")
if [[ $want_deb != 1 ]]; then
  echo "== Debian package not checked (REPORTS_TEST_DEB=${REPORTS_TEST_DEB:-unset}, not root)"
elif [[ $(id -u) != 0 ]]; then
  fail "REPORTS_TEST_DEB=1 but the package can only be installed as root"
elif [[ -n $missing ]]; then
  fail "the package cannot be checked without:$missing (apt-get install dpkg-dev cmake)"
elif [[ -n $state && ${state:1:1} != n ]]; then
  echo "== Debian package not checked: $package is already on this system ($state)"
elif [[ -n $existing ]]; then
  echo "== Debian package not checked: the programs are already on PATH:$existing"
else
  echo "== Debian package"
  run_step "cpack -G DEB" cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$scratch/package"
  deb=$(compgen -G "$scratch/package/${package}_${version}_*.deb" | head -n 1)
  [[ -n $deb ]] || { fail "cpack wrote no ${package}_${version}_*.deb"; exit 1; }
  ok "package ${deb##*/}"
  depends=$(dpkg-deb -f "$deb" Depends)
  for dependency in libc6 libstdc++6 libicu72; do
    [[ ", $depends," =~ ,\ ${dependency//+/\\+}[\ ,] ]] || fail "the package does not depend on $dependency: $depends"
  done
  [[ $(dpkg-deb -f "$deb" Section) == utils ]] || fail "the package's section is not utils"
  [[ -n $(dpkg-deb -f "$deb" Maintainer) ]] || fail "the package has no maintainer"

  installed_by_us=1
  run_step "apt-get install ${deb##*/}" \
    env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y -q "$deb"
  hash -r
  for program in "${programs[@]}"; do
    path=$(command -v "$program")
    if [[ -z $path ]]; then
      fail "$program is not on PATH after installing the package"
      continue
    fi
    check_version "$program" "$program"
    if page=$(man -w "$program" 2>&1) && [[ $page == /usr/share/man/man1/$program.1* ]]; then
      ok "man -w $program: $page"
    else
      fail "man -w $program: $page"
    fi
  done
  listed=$(dpkg -L "$package")
  for sample in "$source_dir"/samples/*.txt; do
    [[ -e $sample ]] || continue
    [[ $listed == *"/usr/share/doc/$package/examples/${sample##*/}"* ]] ||
      fail "the package holds no examples/${sample##*/}"
  done

  run_step "apt-get remove $package" \
    env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 remove -y -q "$package"
  installed_by_us=0
  hash -r
  state=$(package_state "$package")
  [[ -z $state || ${state:1:1} == n ]] || fail "$package is not fully removed: dpkg state '$state'"
  for program in "${programs[@]}"; do
    if command -v "$program" >/dev/null || [[ -e /usr/share/man/man1/$program.1.gz ]]; then
      fail "$program is still installed after removing the package"
    fi
  done
  [[ -e /usr/share/doc/$package ]] && fail "/usr/share/doc/$package is left after removal"
  [[ $failures == 0 ]] && ok "removed cleanly"
fi

if [[ $failures != 0 ]]; then
  echo "install test: $failures check(s) failed"
  exit 1
fi
echo "install test: passed"
