#!/usr/bin/env bash
# Cross-builds ICU for 64-bit Windows (mingw-w64) from Debian's own icu source package,
# the release the Linux build links, so that both builds order and merge pivot items
# alike. Prints the folder that holds the result:
#   include/unicode/...            the headers (with the build's switches, see below)
#   lib/libsicuuc.a, libsicuin.a   ICU's common and i18n libraries, static
#   lib/libsicudt.a                the data the item collation needs, and nothing else
# The result is kept in a cache folder outside the clone, named by the package's
# version (icu-<version>-mingw64, see scripts/debian-source.sh), so that one machine
# builds it once. Only the common and i18n libraries are built,
# without the parts of ICU the programs never call (formatting, transliteration, regular
# expressions, break iteration, legacy converters). Usage: build-icu-windows.sh [-jN]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1
jobs=${1:-"-j$(nproc 2>/dev/null || echo 2)"}
triplet=x86_64-w64-mingw32

tool=build-icu-windows
source scripts/debian-source.sh

# The version the Linux build links against.
version=$(dpkg-query -W -f='${source:Version}' libicu-dev 2>/dev/null) ||
  fail "libicu-dev is not installed (scripts/install-build-deps.sh installs it)"
# What the build is made of (this script and the compiler); a change rebuilds it.
cached_result "icu-$version-mingw64" \
  "$( (cat "${BASH_SOURCE[0]}" && $triplet-g++-posix --version) | sha256sum | cut -c1-16)"
# Unpacked with Debian's own patches, as the Linux library was built.
fetch_source icu "$version"
src="$work/src/source"

# The switches of the build, in the headers too: uconfig.h includes uconfig_local.h
# when UCONFIG_USE_LOCAL is defined, so the programs see ICU as it was built.
mkdir -p "$work/local"
cat >"$work/local/uconfig_local.h" <<'EOF'
// The parts of ICU this build leaves out.
#define UCONFIG_NO_FORMATTING 1
#define UCONFIG_NO_TRANSLITERATION 1
#define UCONFIG_NO_REGULAR_EXPRESSIONS 1
#define UCONFIG_NO_BREAK_ITERATION 1
#define UCONFIG_NO_LEGACY_CONVERSION 1
#define UCONFIG_NO_IDNA 1
#define UCONFIG_NO_SERVICE 1
EOF
flags="-O2 -DUCONFIG_USE_LOCAL -I$work/local"
options=(--enable-static --disable-shared --disable-tools --disable-tests --disable-samples
  --disable-extras --disable-icuio --disable-layoutex --disable-dyload --with-data-packaging=static)

# A configured native tree: ICU's cross build needs one (--with-cross-build), though
# nothing of it is compiled here (the data is packed with Debian's own icupkg below).
mkdir -p "$work/native"
(cd "$work/native" && "$src/configure" "${options[@]}" && make config/icucross.mk config/icucross.inc) \
  >"$work/native.log" 2>&1 || fail "the native configure failed: $(tail -n 3 "$work/native.log")"

# common and i18n side by side under one job server, without the dependency files
# (DEPS=: a tree built once has no use for them, and they cost a preprocessing each).
mkdir -p "$work/cross/lib"  # the libraries' folder, which only the top-level make makes
printf 'all: common i18n\ncommon i18n:\n\t+$(MAKE) -C $@ DEPS=\n.PHONY: all common i18n\n' \
  >"$work/cross/both.mk"
(cd "$work/cross" &&
  CC=$triplet-gcc-posix CXX=$triplet-g++-posix CFLAGS="$flags" CXXFLAGS="$flags" \
    "$src/configure" --host=$triplet --with-cross-build="$work/native" --prefix="$work/prefix" \
    "${options[@]}" && make "$jobs" -f both.mk &&
  make -C common install DEPS= && make -C i18n install DEPS=) >"$work/cross.log" 2>&1 ||
  fail "the cross build failed: $(grep -m 3 -E 'error|Error' "$work/cross.log" || tail -n 3 "$work/cross.log")"
cp "$work/local/uconfig_local.h" "$work/prefix/include/unicode/"

# The data: the root collation, which the tailored collator is built on. Case folding,
# normalization and the character properties are compiled into the common library.
package=$(cd "$src/data/in" && echo icudt*l.dat)  # icudt<major>l.dat
mkdir -p "$work/items/coll"
icupkg -x coll/ucadata.icu -d "$work/items" "$src/data/in/$package"
echo coll/ucadata.icu >"$work/items.txt"
icupkg -a "$work/items.txt" -s "$work/items" new "$work/$package"
# As a C array named for the entry point the common library links against, icudt<major>_dat.
entry=${package%l.dat}
cp "$work/$package" "$work/$entry.dat"
genccode -q -d "$work" "$work/$entry.dat"
$triplet-gcc-posix -O2 -I"$work/prefix/include" -c "$work/${entry}_dat.c" -o "$work/data.o"
$triplet-ar rcs "$work/prefix/lib/libsicudt.a" "$work/data.o"

mkdir -p "$work/result"
cp -r "$work/prefix/include" "$work/prefix/lib" "$work/result/"
store_result "$work/result"
