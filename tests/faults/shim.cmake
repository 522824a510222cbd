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

# The preloaded libraries with which the resource tests (tests/resources_test.cc) make a
# thread start or a large allocation fail.
foreach(shim thread_fault_shim alloc_fault_shim)
  add_library(${shim} SHARED ${CMAKE_CURRENT_LIST_DIR}/${shim}.c)
  target_compile_options(${shim} PRIVATE -fno-sanitize=all)
  target_link_options(${shim} PRIVATE -fno-sanitize=all)
  target_link_libraries(${shim} PRIVATE ${CMAKE_DL_LIBS})
  add_dependencies(unit_tests ${shim})
endforeach()
target_compile_definitions(unit_tests PRIVATE
  THREAD_FAULT_SHIM="$<TARGET_FILE:thread_fault_shim>"
  ALLOC_FAULT_SHIM="$<TARGET_FILE:alloc_fault_shim>")
