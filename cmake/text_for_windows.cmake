# Writes a text file for the Windows download, with CR LF line ends that any
# Windows editor shows: IN as it is or, for a manual page (.1), rendered as
# plain ASCII text by groff (GROFF) without overstriking, its
# @KVALO_EXAMPLES_DIR@ replaced by EXAMPLES; a character ASCII lacks (the
# page's lambda) is left out without a warning.
#   cmake -DIN=README.txt -DOUT=README.txt [-DGROFF=/usr/bin/groff -DEXAMPLES=...] -P text_for_windows.cmake
if(IN MATCHES "\\.1$")
  file(READ ${IN} page)
  string(REPLACE "@KVALO_EXAMPLES_DIR@" "${EXAMPLES}" page "${page}")
  file(WRITE ${OUT}.1 "${page}")
  execute_process(COMMAND ${GROFF} -man -Tascii -Wchar -P-c -P-b -P-u ${OUT}.1
                  OUTPUT_VARIABLE text RESULT_VARIABLE failed)
  file(REMOVE ${OUT}.1)
  if(failed)
    message(FATAL_ERROR "groff could not render ${IN}")
  endif()
else()
  file(READ ${IN} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
