# Regenerates the detector's data into a scratch folder and requires it to be
# byte for byte the committed files (COMMITTED is their folder).
file(REMOVE_RECURSE ${SCRATCH})
execute_process(COMMAND ${PYTHON} ${GENERATOR} --output-dir ${SCRATCH} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "gen_detect_tables.py failed (${status})")
endif()
foreach(file detect_tables.cpp detect_foreign_tables.cpp)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH}/${file} ${COMMITTED}/${file}
        RESULT_VARIABLE differs)
    if(differs)
        message(FATAL_ERROR "src/cjkconv/${file} is not what tools/gen_detect_tables.py writes; rerun it and commit")
    endif()
endforeach()
