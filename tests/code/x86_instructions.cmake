# Checks the machine code of the built x86-64 libraries (both copies):
#  - no fused multiply-add anywhere: every product is rounded before it is
#    added, in every copy of the walks;
#  - the objects of the walks' copies (each built for its instruction set)
#    define no weak (inline) symbols, so the linker can never hand the wider
#    copy's code to baseline code.
# Arguments: -DOBJDUMP=... -DNM=... -DLIBRARIES=a;b -DISA_OBJECTS=x;y
include(${CMAKE_CURRENT_LIST_DIR}/disassembly.cmake)

foreach(library IN LISTS LIBRARIES)
  plovrin_disassemble(${library} code)
  plovrin_expect_code("${code}" ${library})
  plovrin_forbid("${code}" "[ \t](v?fn?m(add|sub)[0-9a-z]*)[ \t]" "fused multiply-add in ${library}")
endforeach()

# An empty list would pass without looking at anything.
if(NOT ISA_OBJECTS)
  message(FATAL_ERROR "no objects of the walks given")
endif()
foreach(object IN LISTS ISA_OBJECTS)
  execute_process(COMMAND ${NM} ${object} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm failed on ${object}")
  endif()
  plovrin_forbid("${symbols}" "[^\n]* [WVu] [^\n]*" "weak symbols in ${object}")
endforeach()
message(STATUS "checked ${LIBRARIES}")
