# The page, kvalo.html, from the WebAssembly build (Emscripten's toolchain):
# every source of the program but main.cpp, the page's entry (src/web/), and
# the page's markup, style and scripts, in one self-contained file.

# Boost.Math's and CLI11's headers from the build machine, and only theirs:
# the rest of its include folder belongs to its own C library.
set(KVALO_HOST_HEADERS /usr/include CACHE PATH "Where the build machine keeps boost/ and CLI/")
set(KVALO_WEB_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${KVALO_WEB_HEADERS})
foreach(library boost CLI)
  if(NOT EXISTS ${KVALO_HOST_HEADERS}/${library})
    message(FATAL_ERROR "${KVALO_HOST_HEADERS}/${library} is missing: install libboost-math-dev "
                        "and libcli11-dev (bash scripts/setup.sh web)")
  endif()
  file(CREATE_LINK ${KVALO_HOST_HEADERS}/${library} ${KVALO_WEB_HEADERS}/${library} SYMBOLIC)
endforeach()

# Exceptions as WebAssembly's own, which cost nothing until one is thrown;
# what the C++ library lacks of C++20 comes from the compatibility header.
set(KVALO_WEB_COMPILE -fwasm-exceptions
    "SHELL:-include ${CMAKE_SOURCE_DIR}/cmake/emscripten/libcxx_compat.h")

add_library(kvalo_core STATIC ${KVALO_SOURCES})
target_include_directories(kvalo_core PUBLIC src)
target_include_directories(kvalo_core SYSTEM PRIVATE ${KVALO_WEB_HEADERS})
target_compile_options(kvalo_core PRIVATE ${KVALO_WEB_COMPILE})

# The core as one script: the WebAssembly inline (base64), made for a worker,
# its functions those of src/web/page_entry.h.
file(GLOB KVALO_WEB_SOURCES CONFIGURE_DEPENDS src/web/*.cpp)
add_executable(kvalo_page_core ${KVALO_WEB_SOURCES})
set_target_properties(kvalo_page_core PROPERTIES OUTPUT_NAME kvalo-core SUFFIX .js)
target_compile_options(kvalo_page_core PRIVATE ${KVALO_WEB_COMPILE})
target_link_libraries(kvalo_page_core PRIVATE kvalo_core)
target_link_options(kvalo_page_core PRIVATE
  -fwasm-exceptions --no-entry
  -sSINGLE_FILE=1 -sMODULARIZE=1 -sEXPORT_NAME=createKvaloCore -sENVIRONMENT=worker
  -sALLOW_MEMORY_GROWTH=1 -sFILESYSTEM=1
  "-sEXPORTED_FUNCTIONS=_kvaloRun,_kvaloStandardError,_kvaloStandardErrorLength,_kvaloPageStyle,_malloc,_free"
  "-sEXPORTED_RUNTIME_METHODS=FS,UTF8ToString,stringToUTF8,lengthBytesUTF8")

set(KVALO_PAGE_PARTS
  ${CMAKE_SOURCE_DIR}/src/web/kvalo.html.in
  ${CMAKE_SOURCE_DIR}/src/web/page.css
  ${CMAKE_SOURCE_DIR}/src/web/page.js
  ${CMAKE_SOURCE_DIR}/src/web/worker.js)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/kvalo.html
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR}/src/web
          -DCORE=$<TARGET_FILE:kvalo_page_core> -DOUT=${CMAKE_BINARY_DIR}/kvalo.html
          -P ${CMAKE_SOURCE_DIR}/cmake/emscripten/assemble_page.cmake
  DEPENDS kvalo_page_core ${KVALO_PAGE_PARTS} ${CMAKE_SOURCE_DIR}/cmake/emscripten/assemble_page.cmake
  COMMENT "Assembling kvalo.html")
add_custom_target(kvalo_page ALL DEPENDS ${CMAKE_BINARY_DIR}/kvalo.html)
