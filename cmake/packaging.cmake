# Installation and the Debian package.
#
#   cmake --install <build> --prefix <prefix>   programs, manual pages, sample exports, README
#   cd <build> && cpack -G DEB                  <package>_<version>_<arch>.deb
#
# Included once from the top-level CMakeLists.txt, after the programs are defined.

include(GNUInstallDirs)

set(REPORTS_PROGRAMS corvane velmora tessival orrindel)
set(REPORTS_PACKAGE_NAME "export-reports" CACHE STRING "Name of the Debian package")
set(REPORTS_PACKAGE_MAINTAINER "Reports maintainers <reports@example.com>"
    CACHE STRING "Maintainer field of the Debian package (Name <address>)")

# The documentation folder is named after the package, as Debian expects, unless it was
# chosen on the command line.
if(CMAKE_INSTALL_DOCDIR STREQUAL "${CMAKE_INSTALL_DATAROOTDIR}/doc/${PROJECT_NAME}")
  set(CMAKE_INSTALL_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/${REPORTS_PACKAGE_NAME}")
endif()

# The programs.
install(TARGETS ${REPORTS_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual pages: the footer takes the project's version, then each page is
# compressed at build time (gzip -9n, as Debian does) when gzip is at hand.
find_program(REPORTS_GZIP gzip)
mark_as_advanced(REPORTS_GZIP)
file(GLOB reports_man_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.1)
set(reports_man_dir ${PROJECT_BINARY_DIR}/man)
set(reports_man_outputs)
foreach(source ${reports_man_sources})
  get_filename_component(page ${source} NAME)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  string(REGEX REPLACE "\"reports [0-9][0-9.]*\"" "\"reports ${PROJECT_VERSION}\"" text "${text}")
  set(versioned ${reports_man_dir}/versioned/${page})
  set(old_text "")
  if(EXISTS ${versioned})
    file(READ ${versioned} old_text)
  endif()
  if(NOT old_text STREQUAL text)
    file(WRITE ${versioned} "${text}")
  endif()
  if(REPORTS_GZIP)
    set(output ${reports_man_dir}/${page}.gz)
    add_custom_command(
      OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E copy ${versioned} ${reports_man_dir}/${page}
      COMMAND ${REPORTS_GZIP} -9 -n -f ${reports_man_dir}/${page}
      DEPENDS ${versioned}
      COMMENT "Compressing the manual page ${page}"
      VERBATIM)
  else()
    set(output ${versioned})
  endif()
  list(APPEND reports_man_outputs ${output})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${reports_man_outputs})
install(FILES ${reports_man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The sample exports (globbed, so a new sample needs no edit here) and the README.
file(GLOB reports_samples CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/samples/*.txt)
if(reports_samples)
  install(FILES ${reports_samples} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} OPTIONAL)

# The Debian package. Its dependencies (libc, libstdc++, ICU ...) are worked
# out by dpkg-shlibdeps from the installed programs.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "${REPORTS_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${REPORTS_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VENDOR "Reports maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "command-line programs that turn text exports into .xlsx reports")
set(CPACK_PACKAGE_DESCRIPTION
    "Four report programs, corvane, velmora, tessival and orrindel, each read a\n"
    "pipe-delimited text export and write a finished workbook (.xlsx): pivot\n"
    "tables of inventory and demand duplicates, and pivot tables with 3-D column\n"
    "charts of supplier and site spend. The workbook is never written over an\n"
    "existing file and can be opened in any spreadsheet program.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${REPORTS_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xdg-utils, libreoffice-calc | gnumeric")
set(CPACK_SOURCE_GENERATOR "TGZ")
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")
include(CPack)
