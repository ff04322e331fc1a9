# vx_gzipped(<source> <output>)
# Makes <output>, <source> compressed as Debian wants its documents and
# manual pages: gzip at its best, without the name or time of the source,
# so that the same source always gives the same bytes.
find_program(VX_GZIP gzip REQUIRED)
function(vx_gzipped source output)
  get_filename_component(name ${output} NAME)
  add_custom_command(OUTPUT ${output} COMMAND ${VX_GZIP} -9 -n -c ${source} > ${output} DEPENDS ${source} VERBATIM)
  add_custom_target(vx_gzip_${name} ALL DEPENDS ${output})
endfunction()
