# Checks the machine code of the built library:
#  - no fused multiply-add anywhere: every product is rounded before it is
#    added, in every copy of the walks;
#  - the objects built for a wider instruction set define no weak (inline)
#    symbols, so the linker can never hand such a copy to baseline code.
# Arguments: -DOBJDUMP=... -DNM=... -DLIBRARIES=a;b -DISA_OBJECTS=x;y
foreach(library IN LISTS LIBRARIES)
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${library}
                  OUTPUT_VARIABLE code RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${library}")
  endif()
  string(REGEX MATCHALL "[ \t](v?fn?m(add|sub)[0-9a-z]*)[ \t]" fused "${code}")
  if(fused)
    list(REMOVE_DUPLICATES fused)
    message(FATAL_ERROR "fused multiply-add in ${library}: ${fused}")
  endif()
  string(REGEX MATCHALL "\n[ \t]*[0-9a-f]+:\t" instructions "${code}")
  list(LENGTH instructions count)
  if(count LESS 100)
    message(FATAL_ERROR "no code found in ${library}")
  endif()
endforeach()

foreach(object IN LISTS ISA_OBJECTS)
  execute_process(COMMAND ${NM} ${object} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm failed on ${object}")
  endif()
  string(REGEX MATCHALL "[^\n]* [WVu] [^\n]*" weak "${symbols}")
  if(weak)
    message(FATAL_ERROR "weak symbols in ${object}: ${weak}")
  endif()
endforeach()
message(STATUS "checked ${LIBRARIES}")
