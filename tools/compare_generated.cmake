# cmake -DGENERATOR=... -DREGULAR=... -DBOLD=... -DOUT=... -DCOMMITTED=... -P compare_generated.cmake
# Runs the generator into OUT and fails when OUT differs from the committed file.
execute_process(COMMAND ${GENERATOR} ${REGULAR} ${BOLD} ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the generator failed (${status})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${COMMITTED} RESULT_VARIABLE diff)
if(NOT diff EQUAL 0)
  message(FATAL_ERROR "${COMMITTED} is not what the generator writes from the fonts here: "
    "rebuild it with `cmake --build <build> --target font_widths_table` and commit it")
endif()
