# A text of the Windows zip: IN rendered by groff as plain ASCII when GROFF
# is given (a manual page), else as it is; written to OUT with CR LF line ends.
#   cmake -DIN=... -DOUT=... [-DGROFF=groff] -P windows-text.cmake
if(GROFF)
  # -P-cbou: no escape sequences and no overstriking, plain characters only.
  execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou ${IN} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "groff failed on ${IN}")
  endif()
else()
  file(READ ${IN} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
