#!/usr/bin/env bash
# Installs the LibreOffice the tests read the reports back with: the release Debian 12
# users get from bookworm-backports (see the README's design section), when the installed
# one is older or missing. Adds a deb entry for the backports suite of the system's own
# Debian mirror and an apt preferences file that takes only LibreOffice's own packages
# (source package libreoffice) from it; every other package stays with Debian 12.
# Meant to be run as root on Debian 12; quiet and non-interactive.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/packages.sh"

fail() {
  echo "ensure-libreoffice: $*" >&2
  exit 1
}

installed=$(dpkg-query -W -f='${Version}' "${LIBREOFFICE_PACKAGES[0]}" 2>/dev/null || true)
if [ -n "$installed" ] && dpkg --compare-versions "$installed" ge "$LIBREOFFICE_VERSION"; then
  exit 0
fi
[ "$(id -u)" -eq 0 ] ||
  fail "LibreOffice ${installed:-(none)} is older than $LIBREOFFICE_VERSION; run this script as root to install it from $LIBREOFFICE_SUITE"

sources=/etc/apt/sources.list.d/export-reports-backports.sources
if ! grep -rqs "$LIBREOFFICE_SUITE" /etc/apt/sources.list /etc/apt/sources.list.d/; then
  # The mirror and keyring of the stanza that installs the release itself (bookworm).
  uris='' keyring=''
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    read -r uris keyring < <(awk -v suite="${LIBREOFFICE_SUITE%-backports}" '
      /^[[:space:]]*$/ { if (ok && uris != "") { print uris, keyring; found = 1; exit } ok = 0; uris = ""; keyring = ""; next }
      /^URIs:/ { uris = $2 }
      /^Signed-By:/ { keyring = $2 }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite) ok = 1 }
      END { if (!found && ok && uris != "") print uris, keyring }' /etc/apt/sources.list.d/debian.sources) || true
  fi
  if [ -z "$uris" ] && [ -f /etc/apt/sources.list ]; then
    uris=$(sed 's/ \[[^]]*\]//' /etc/apt/sources.list |
      awk -v suite="${LIBREOFFICE_SUITE%-backports}" '$1 == "deb" && $3 == suite { print $2; exit }')
  fi
  [ -n "$uris" ] || fail "no apt source for ${LIBREOFFICE_SUITE%-backports} found to add $LIBREOFFICE_SUITE beside"
  {
    echo "Types: deb"
    echo "URIs: $uris"
    echo "Suites: $LIBREOFFICE_SUITE"
    echo "Components: main"
    echo "Signed-By: ${keyring:-/usr/share/keyrings/debian-archive-keyring.gpg}"
  } >"$sources"
fi
cat >/etc/apt/preferences.d/export-reports-backports <<PREFERENCES
# Only LibreOffice (its source package's binaries) comes from $LIBREOFFICE_SUITE.
Package: *
Pin: release n=$LIBREOFFICE_SUITE
Pin-Priority: -10

Package: src:libreoffice
Pin: release n=$LIBREOFFICE_SUITE
Pin-Priority: 500
PREFERENCES

echo "ensure-libreoffice: installing ${LIBREOFFICE_PACKAGES[*]} from $LIBREOFFICE_SUITE"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq </dev/null
apt-get -o DPkg::Lock::Timeout=300 install -qq -y --no-install-recommends "${LIBREOFFICE_PACKAGES[@]}" </dev/null >/dev/null
installed=$(dpkg-query -W -f='${Version}' "${LIBREOFFICE_PACKAGES[0]}")
dpkg --compare-versions "$installed" ge "$LIBREOFFICE_VERSION" ||
  fail "$LIBREOFFICE_SUITE gave LibreOffice $installed, older than $LIBREOFFICE_VERSION"
