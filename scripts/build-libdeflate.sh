#!/usr/bin/env bash
# Builds the writer's deflate, libdeflate, from Debian's own libdeflate source package
# with our patch (scripts/patches/libdeflate-unfinished.patch, which lets separately
# compressed pieces join into one stream), for Linux or for 64-bit Windows (mingw-w64),
# so that both builds link the same compressor and write the same bytes. Prints the
# folder that holds the result:
#   include/libdeflate.h   the patched header
#   lib/libdeflate.a       the compressor and the CRC-32 alone, static
# libdeflate's output changes from release to release, so the release is fixed here, not
# taken from whatever the system has. The result is kept in a cache folder outside the
# clone (libdeflate-<version>-crc32-<platform>, see scripts/debian-source.sh), so that one
# machine builds it once; it takes a few seconds. Usage: build-libdeflate.sh linux|windows
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1
tool=build-libdeflate
source scripts/debian-source.sh

version=1.14-1
patch_file=scripts/patches/libdeflate-unfinished.patch
case ${1:-} in
  linux) cc=${CC:-cc} ar=ar ;;
  windows) cc=x86_64-w64-mingw32-gcc-posix ar=x86_64-w64-mingw32-ar ;;
  *) fail "usage: build-libdeflate.sh linux|windows" ;;
esac
# What the build is made of (this script, the patch and the compiler); a change rebuilds it.
cached_result "libdeflate-$version-crc32-$1" \
  "$( (cat "${BASH_SOURCE[0]}" "$patch_file" && $cc --version) | sha256sum | cut -c1-16)"
fetch_source libdeflate "$version"
patch -d "$work/src" -p1 -s <"$patch_file" >"$work/patch.log" 2>&1 ||
  fail "the patch does not apply: $(tail -n 1 "$work/patch.log")"

# The compressor, its allocator and the CRC-32 only: the writer inflates nothing. The
# CRC picks its instructions by the processor (its value is the same whatever they are);
# the compressor has no such choice. Position-independent, so that the Linux library may
# go into any program.
mkdir -p "$work/result/include" "$work/result/lib"
objects=()
for source in deflate_compress utils crc32 x86/cpu_features arm/cpu_features; do
  object="$work/${source//\//_}.o"
  $cc -O2 -fPIC -I"$work/src" -c "$work/src/lib/$source.c" -o "$object" \
    2>>"$work/build.log" || fail "compiling $source.c failed: $(tail -n 3 "$work/build.log")"
  objects+=("$object")
done
$ar rcs "$work/result/lib/libdeflate.a" "${objects[@]}"
cp "$work/src/libdeflate.h" "$work/result/include/"
store_result "$work/result"
