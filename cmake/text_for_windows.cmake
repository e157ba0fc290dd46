# Writes a text file for the Windows download, with CR LF line ends that any
# Windows editor shows: IN as it is or, for a manual page (.1), rendered as
# plain ASCII text by groff (GROFF) without overstriking; a character ASCII
# lacks (the page's lambda) is left out without a warning.
#   cmake -DIN=README.md -DOUT=README.txt [-DGROFF=/usr/bin/groff] -P text_for_windows.cmake
if(IN MATCHES "\\.1$")
  execute_process(COMMAND ${GROFF} -man -Tascii -Wchar -P-c -P-b -P-u ${IN}
                  OUTPUT_VARIABLE text RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "groff could not render ${IN}")
  endif()
else()
  file(READ ${IN} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
