# Puts the page together: kvalo.html.in with its style and its scripts inline,
# the worker's (the core, then worker.js) as text that the page starts a
# worker from. Nothing is fetched when the page runs, so nothing may be
# left to fetch: a text that would end its element early stops the build.
#   cmake -DSOURCE=src/web -DCORE=kvalo-core.js -DOUT=kvalo.html -P assemble_page.cmake

cmake_minimum_required(VERSION 3.20)  # a quoted argument is text, not a variable

file(READ ${SOURCE}/kvalo.html.in page)
file(READ ${SOURCE}/page.css style)
file(READ ${SOURCE}/page.js script)
file(READ ${CORE} core)
file(READ ${SOURCE}/worker.js worker)
set(worker "${core}\n${worker}")

foreach(part script worker)
  string(TOLOWER "${${part}}" lower)
  string(FIND "${lower}" "</script" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the page's ${part} holds </script, which would end it early")
  endif()
endforeach()
string(TOLOWER "${style}" lower)
string(FIND "${lower}" "</style" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "the page's style holds </style, which would end it early")
endif()

# The places stand in this order in the template, each once; the page is
# cut at them, so a part may hold a place's name without harm.
set(pieces "")
set(from 0)
foreach(place STYLE WORKER SCRIPT)
  string(FIND "${page}" "@KVALO_${place}@" at)
  if(at LESS from)
    message(FATAL_ERROR "kvalo.html.in has no @KVALO_${place}@ after the places before it")
  endif()
  math(EXPR length "${at} - ${from}")
  string(SUBSTRING "${page}" ${from} ${length} before)
  string(APPEND pieces "${before}")
  string(TOLOWER ${place} part)
  if(part STREQUAL "style")
    string(APPEND pieces "${style}")
  elseif(part STREQUAL "script")
    string(APPEND pieces "${script}")
  else()
    string(APPEND pieces "${worker}")
  endif()
  string(LENGTH "@KVALO_${place}@" placeLength)
  math(EXPR from "${at} + ${placeLength}")
endforeach()
string(SUBSTRING "${page}" ${from} -1 after)
file(WRITE ${OUT} "${pieces}${after}")
