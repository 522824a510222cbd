# Read by ctest after the discovered tests (tests/CMakeLists.txt): the slow suites keep
# their label (unit or libreoffice) and carry "slow" beside it.
if(slow_unit_tests)
  set_tests_properties(${slow_unit_tests} PROPERTIES LABELS "unit;slow")
endif()
if(libreoffice_tests)
  set_tests_properties(${libreoffice_tests} PROPERTIES LABELS "libreoffice;slow")
endif()
