#!/usr/bin/env bash
# Installs the Debian packages named as arguments that are not installed yet.
# apt-get runs only when something is missing, so a second run is quick and
# needs no network. Meant to be run as root on Debian 12; quiet and non-interactive.
set -euo pipefail

missing=()
for pkg in "$@"; do
  if ! dpkg -s "$pkg" 2>/dev/null | grep -q '^Status: install ok installed$'; then
    missing+=("$pkg")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "ensure-packages: missing packages: ${missing[*]}; run this script as root to install them" >&2
  exit 1
fi
echo "ensure-packages: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq </dev/null
apt-get -o DPkg::Lock::Timeout=300 install -qq -y --no-install-recommends "${missing[@]}" </dev/null >/dev/null
