# cmake -DGROFF=... -DPAGE=swapster-batch.1 -DOUTPUT=swapster-batch.txt -P RenderManual.cmake
#
# The manual page as plain text for the Windows packages, which have no man:
# laid out as man lays it out on a terminal, with the Windows forms of the
# page (register W), no overstriking, and CR LF line ends for Notepad.
execute_process(COMMAND ${GROFF} -man -Tascii -rW1 -P-c -P-b -P-u -P-o -ww ${PAGE}
                OUTPUT_VARIABLE text ERROR_VARIABLE warnings RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff cannot render ${PAGE} (${status}): ${warnings}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
