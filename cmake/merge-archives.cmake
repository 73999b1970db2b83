# Joins static libraries into one: cmake -DAR=ar -DOUTPUT=libtrovink.a
# "-DINPUTS=liba.a;libb.a" -DSCRIPT=join.mri -P merge-archives.cmake.  The archiver's MRI
# script keeps every member, also those of the same name (the listing's
# objects, once for each integer width).
set(script "${SCRIPT}")
set(commands "create ${OUTPUT}\n")
foreach(input ${INPUTS})
  string(APPEND commands "addlib ${input}\n")
endforeach()
string(APPEND commands "save\nend\n")
file(WRITE "${script}" "${commands}")
file(REMOVE "${OUTPUT}")
execute_process(COMMAND "${AR}" -M INPUT_FILE "${script}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${AR} -M could not join ${INPUTS} into ${OUTPUT}")
endif()
