# Regenerates the detector's data into a scratch folder and requires it to be
# byte for byte the committed file.
file(REMOVE_RECURSE ${SCRATCH})
execute_process(COMMAND ${PYTHON} ${GENERATOR} --output-dir ${SCRATCH} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "gen_detect_tables.py failed (${status})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH}/detect_tables.cpp ${COMMITTED}
    RESULT_VARIABLE differs)
if(differs)
    message(FATAL_ERROR "src/cjkconv/detect_tables.cpp is not what tools/gen_detect_tables.py writes; rerun it and commit")
endif()
