# The manual page as plain text for Windows: the notes for Windows first,
# then groff's ASCII output without overstriking (-P-c -P-b -P-u: bold and
# underline as plain letters; -P-o: a bullet as o, not + backspace o), each
# line ended by CR LF.
#   cmake -DGROFF=groff -DPAGE=tncsplit.1 -DNOTES=manual-notes.txt -DTEXT=tncsplit.txt -P man_page_text.cmake
execute_process(COMMAND ${GROFF} -man -Tascii -P-c -P-b -P-u -P-o ${PAGE}
  OUTPUT_VARIABLE text RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "groff failed on ${PAGE}")
endif()
file(READ ${NOTES} notes)
set(text "${notes}${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TEXT} "${text}")
