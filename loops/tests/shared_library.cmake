# The shared library as the Python package ships it: it needs libc alone at
# run time, and its dynamic symbols are its interface and nothing else.
# Run with -DREADELF=... -DLIBRARY=...
execute_process(COMMAND ${READELF} -dW ${LIBRARY} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "readelf -d ${LIBRARY} failed")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[([^]\n]*)\\]" needed_lines "${dynamic}")
set(needed "")
foreach(line IN LISTS needed_lines)
  string(REGEX REPLACE ".*\\[([^]]*)\\].*" "\\1" name "${line}")
  list(APPEND needed ${name})
endforeach()
if(NOT needed STREQUAL "libc.so.6")
  message(FATAL_ERROR "${LIBRARY} needs [${needed}]; only libc.so.6 is allowed")
endif()

execute_process(COMMAND ${READELF} --dyn-syms -W ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "readelf --dyn-syms ${LIBRARY} failed")
endif()
# Defined global symbols: a section index rather than UND.
string(REGEX MATCHALL "[^\n]*GLOBAL[ ]+DEFAULT[ ]+[0-9]+[ ]+[^\n]*" defined_lines "${symbols}")
set(exported "")
foreach(line IN LISTS defined_lines)
  string(REGEX REPLACE ".*[ ]([^ @]+)(@[^ ]*)?$" "\\1" name "${line}")
  list(APPEND exported ${name})
endforeach()
list(SORT exported)
set(interface
  plovrin_loops_against_queries plovrin_loops_against_row plovrin_loops_condensed_index
  plovrin_loops_message plovrin_loops_nearest_free plovrin_loops_nearest_new
  plovrin_loops_nearest_queries plovrin_loops_nearest_results plovrin_loops_nearest_row
  plovrin_loops_nearest_width plovrin_loops_pairs)
if(NOT exported STREQUAL interface)
  message(FATAL_ERROR "${LIBRARY} exports [${exported}], not the interface [${interface}]")
endif()
