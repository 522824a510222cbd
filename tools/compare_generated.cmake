# cmake -DGENERATOR=... [-DREGULAR=... -DBOLD=...] -DOUT=... -DCOMMITTED=... -DTARGET=...
#       -DFROM=... -P compare_generated.cmake
# Runs the generator (on the fonts REGULAR and BOLD, where given) into OUT and fails when
# OUT differs from the committed file. FROM says what the file is made from, TARGET which
# of the build's targets writes it anew.
execute_process(COMMAND ${GENERATOR} ${REGULAR} ${BOLD} ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the generator failed (${status})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${COMMITTED} RESULT_VARIABLE diff)
if(NOT diff EQUAL 0)
  message(FATAL_ERROR "${COMMITTED} is not what the generator writes from ${FROM}: "
    "rebuild it with `cmake --build <build> --target ${TARGET}` and commit it")
endif()
