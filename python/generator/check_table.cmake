# python_generated_table_test: prints the package's table into the build folder (GENERATED) and
# fails on any difference from the committed one (COMMITTED), saying how to bring it up to date.
execute_process(COMMAND ${PRINTER} ${GENERATED} RESULT_VARIABLE printed)
if(NOT printed EQUAL 0)
    message(FATAL_ERROR "${PRINTER} failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${COMMITTED} ${GENERATED}
    RESULT_VARIABLE different)
if(different)
    execute_process(COMMAND diff -u ${COMMITTED} ${GENERATED})
    message(FATAL_ERROR
        "python/ktr7/_quantities.py is not what the host side's tables make now (above, - the "
        "committed file, + the table's). Regenerate it and commit it:\n"
        "  cmake --build ${BUILD_DIR} --target python_quantities")
endif()
message(STATUS "python/ktr7/_quantities.py is what the host side's tables make")
