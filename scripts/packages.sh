# Debian package lists, sourced by the install scripts.
# shellcheck disable=SC2034
# The writer's deflate is built from Debian's libdeflate source package
# (scripts/build-libdeflate.sh, run by CMake): apt-get source unpacks it with dpkg-dev,
# and patch applies ours.
BUILD_PACKAGES=(cmake g++ make libgtest-dev zlib1g-dev libicu-dev
  pkg-config dpkg-dev patch)
TEST_PACKAGES=(python3-openpyxl gnumeric nodejs libxml2-utils poppler-utils
  unzip clang clang-format libclang-rt-14-dev util-linux libfreetype-dev fonts-liberation)
# LibreOffice, from bookworm-backports (scripts/ensure-libreoffice.sh): the release Debian 12
# users install, at least this version (Debian's epoch 4 included).
LIBREOFFICE_PACKAGES=(libreoffice-calc-nogui)
LIBREOFFICE_SUITE=bookworm-backports
LIBREOFFICE_VERSION=4:25.2
# Debian's npm, installed only when no npm command is found: a Node.js build that brings
# its own npm conflicts with the package. npm installs ExcelJS (tests/tools/package.json).
NPM_PACKAGES=(npm)
# The Windows cross-build (scripts/build-windows.sh) and its tests under wine
# (scripts/test-windows.sh).
# ICU is cross-built from Debian's icu source package (scripts/build-icu-windows.sh):
# apt-get source unpacks it with dpkg-dev, the release is libicu-dev's, and icu-devtools
# packs its data; ICU's configure runs python3.
WINDOWS_BUILD_PACKAGES=(cmake make g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  binutils-mingw-w64-x86-64 libz-mingw-w64-dev libicu-dev icu-devtools dpkg-dev python3)
# The tests also build the Linux programs to compare with, and the carrier's tests with
# GoogleTest's sources (libgtest-dev); wine is the wrapper package, wine64 the loader;
# python3 reads the two builds' workbooks part by part.
WINDOWS_TEST_PACKAGES=("${BUILD_PACKAGES[@]}" "${WINDOWS_BUILD_PACKAGES[@]}" wine wine64 python3)
