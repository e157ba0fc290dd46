# At install time: a text file compressed as Debian wants it (gzip -9, no name
# or time stamp in the header, so that the file is reproducible) and
# installed. The manual page's @KVALO_EXAMPLES_DIR@ becomes the folder of the
# installed examples, under the prefix the install is made to: the one of
# cmake --install --prefix, or the package's /usr, known only now.
#
#   kvalo_install_compressed(SOURCE DESTINATION EXAMPLES_DIR WORK_DIR GZIP)
#
# DESTINATION and EXAMPLES_DIR are under the prefix unless absolute; WORK_DIR
# is a scratch folder of the build.
function(kvalo_install_compressed source destination examples work gzip)
  foreach(dir destination examples)
    if(NOT IS_ABSOLUTE "${${dir}}")
      set(${dir} "${CMAKE_INSTALL_PREFIX}/${${dir}}")
    endif()
  endforeach()
  get_filename_component(name "${source}" NAME)
  file(READ "${source}" text)
  string(REPLACE "@KVALO_EXAMPLES_DIR@" "${examples}" text "${text}")
  file(MAKE_DIRECTORY "${work}")
  file(WRITE "${work}/${name}" "${text}")
  execute_process(COMMAND "${gzip}" -9nf "${name}" WORKING_DIRECTORY "${work}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip could not compress ${name}")
  endif()
  file(INSTALL DESTINATION "${destination}" TYPE FILE FILES "${work}/${name}.gz")
endfunction()
