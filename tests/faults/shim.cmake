# The preloaded library with which the fault-injection tests (tests/fault_injection_test.cc)
# make one file-system call in the output folder fail. It is built without sanitizers: it
# is loaded into the programs before anything else, a sanitizer runtime included.
enable_language(C)
add_library(write_fault_shim SHARED ${CMAKE_CURRENT_LIST_DIR}/write_fault_shim.c)
target_compile_options(write_fault_shim PRIVATE -fno-sanitize=all)
target_link_options(write_fault_shim PRIVATE -fno-sanitize=all)
target_link_libraries(write_fault_shim PRIVATE ${CMAKE_DL_LIBS})
add_dependencies(unit_tests write_fault_shim)
target_compile_definitions(unit_tests PRIVATE
  WRITE_FAULT_SHIM="$<TARGET_FILE:write_fault_shim>")
