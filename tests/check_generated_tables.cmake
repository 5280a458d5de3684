# Regenerates the tables into a scratch folder and requires them to be byte
# for byte the committed ones.
file(REMOVE_RECURSE ${SCRATCH})
execute_process(COMMAND ${PYTHON} ${GENERATOR} --output-dir ${SCRATCH} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "gen_tables.py failed (${status})")
endif()
foreach(name gbk big5 uhc)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH}/${name}.cpp ${COMMITTED}/${name}.cpp
        RESULT_VARIABLE differs)
    if(differs)
        message(FATAL_ERROR "src/lib/tables/${name}.cpp is not what tools/gen_tables.py writes; rerun it and commit")
    endif()
endforeach()
