# ICU for the Windows build: the static libraries scripts/build-icu-windows.sh
# cross-builds from Debian's icu source package (the release the Linux build links),
# in the folder it prints, passed as REPORTS_ICU_DIR. Defines ICU::uc and ICU::i18n as
# find_package(ICU) does on Linux.
set(REPORTS_ICU_DIR "" CACHE PATH "ICU cross-built for Windows by scripts/build-icu-windows.sh")
if(NOT EXISTS "${REPORTS_ICU_DIR}/include/unicode/tblcoll.h")
  message(FATAL_ERROR "REPORTS_ICU_DIR must name the folder scripts/build-icu-windows.sh "
                      "prints (it is \"${REPORTS_ICU_DIR}\")")
endif()

# The data library holds only what the item collation needs (see the script).
add_library(ICU::data STATIC IMPORTED)
set_target_properties(ICU::data PROPERTIES IMPORTED_LOCATION "${REPORTS_ICU_DIR}/lib/libsicudt.a")
add_library(ICU::uc STATIC IMPORTED)
set_target_properties(ICU::uc PROPERTIES
  IMPORTED_LOCATION "${REPORTS_ICU_DIR}/lib/libsicuuc.a"
  INTERFACE_INCLUDE_DIRECTORIES "${REPORTS_ICU_DIR}/include"
  # Static libraries (no dllimport), and the headers with the switches ICU was built
  # with (unicode/uconfig_local.h).
  INTERFACE_COMPILE_DEFINITIONS "U_STATIC_IMPLEMENTATION;UCONFIG_USE_LOCAL"
  INTERFACE_LINK_LIBRARIES "ICU::data;advapi32")
add_library(ICU::i18n STATIC IMPORTED)
set_target_properties(ICU::i18n PROPERTIES
  IMPORTED_LOCATION "${REPORTS_ICU_DIR}/lib/libsicuin.a"
  INTERFACE_LINK_LIBRARIES ICU::uc)
