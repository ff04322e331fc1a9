# Installs the build tree into a fresh prefix as the README says, with
# `cmake --install <build> --prefix <prefix> --strip`, and checks what a user
# gets: vxpack alone in the programs' directory, where it shadows nothing,
# its helpers in a directory of their own, and every program stripped.
#   cmake -DBUILD=<dir> -DPREFIX=<dir> -DBINDIR=<rel> -DHELPERDIR=<rel> -DREADELF=<path> -P InstallAsAUser.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} --strip
                RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "cmake --install --strip failed")
endif()

function(expect_programs dir expected)
  file(GLOB found RELATIVE ${PREFIX}/${dir} ${PREFIX}/${dir}/*)
  list(SORT found)
  if(NOT "${found}" STREQUAL "${expected}")
    message(FATAL_ERROR "${dir} holds \"${found}\", not \"${expected}\"")
  endif()
  foreach(program ${found})
    execute_process(COMMAND ${READELF} --section-headers --wide ${PREFIX}/${dir}/${program}
                    OUTPUT_VARIABLE sections RESULT_VARIABLE failed)
    if(failed OR sections MATCHES "[.]symtab")
      message(FATAL_ERROR "${dir}/${program} is not stripped")
    endif()
  endforeach()
endfunction()

expect_programs(${BINDIR} "vxpack")
expect_programs(${HELPERDIR} "pkzip;vxcmd")
