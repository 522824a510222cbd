# libdeflate, the writer's deflate: the static library scripts/build-libdeflate.sh builds
# for this platform from Debian's source with our patch (once, then from its cache), so
# that the Linux and Windows builds write the same bytes. REPORTS_LIBDEFLATE_DIR may name
# a folder the script printed; otherwise the script runs at each configure. Defines
# libdeflate::libdeflate.
set(REPORTS_LIBDEFLATE_DIR "" CACHE PATH "libdeflate built by scripts/build-libdeflate.sh")
set(libdeflate_dir "${REPORTS_LIBDEFLATE_DIR}")
if(NOT libdeflate_dir)
  if(WIN32)
    set(libdeflate_platform windows)
  else()
    set(libdeflate_platform linux)
  endif()
  execute_process(
    COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/scripts/build-libdeflate.sh" ${libdeflate_platform}
    OUTPUT_VARIABLE libdeflate_dir OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_VARIABLE libdeflate_error ERROR_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE libdeflate_status)
  if(NOT libdeflate_status EQUAL 0)
    message(FATAL_ERROR "scripts/build-libdeflate.sh failed: ${libdeflate_error}")
  endif()
  # A changed script or patch builds it anew.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/scripts/build-libdeflate.sh"
    "${CMAKE_CURRENT_SOURCE_DIR}/scripts/patches/libdeflate-unfinished.patch")
endif()
if(NOT EXISTS "${libdeflate_dir}/include/libdeflate.h" OR NOT EXISTS "${libdeflate_dir}/lib/libdeflate.a")
  message(FATAL_ERROR "no libdeflate build in \"${libdeflate_dir}\"")
endif()
add_library(libdeflate::libdeflate STATIC IMPORTED)
set_target_properties(libdeflate::libdeflate PROPERTIES
  IMPORTED_LOCATION "${libdeflate_dir}/lib/libdeflate.a"
  INTERFACE_INCLUDE_DIRECTORIES "${libdeflate_dir}/include")
