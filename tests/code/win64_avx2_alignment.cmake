# The AVX2 copy of the walks on Win64, whose stack is only 16-byte aligned:
#  - its object holds no instruction that needs an aligned operand (aligned
#    and non-temporal vector moves), and no legacy SSE instruction (those
#    need 16-byte aligned memory operands; the copy is VEX-encoded
#    throughout), and no COMDAT section through which the linker could hand
#    an AVX2 copy of an inline function to baseline code;
#  - the DLLs hold no aligned 32-byte move at all.
# Arguments: -DOBJDUMP=... -DOBJECT=<the AVX2 walks' object> -DLIBRARIES=a;b
include(${CMAKE_CURRENT_LIST_DIR}/disassembly.cmake)

set(aligned_moves "(v?movap[sd]|v?movdqa(32|64)?|v?movntp[sd]|v?movntdqa?)")

plovrin_disassemble(${OBJECT} code)
string(REGEX MATCHALL "\t[a-z]+[ \t]+[^\n]*%ymm" wide "${code}")
list(LENGTH wide wide_count)
if(wide_count LESS 100)
  message(FATAL_ERROR "no AVX2 code found in ${OBJECT}")
endif()
plovrin_forbid("${code}" "\t${aligned_moves}[ \t][^\n]*" "aligned vector accesses in ${OBJECT}")
plovrin_forbid("${code}" "\t[a-uw-z][a-z0-9]*[ \t][^\n]*%xmm[^\n]*"
  "legacy SSE instructions in ${OBJECT}")
execute_process(COMMAND ${OBJDUMP} -h ${OBJECT} OUTPUT_VARIABLE sections)
if(sections MATCHES "LINK_ONCE")
  message(FATAL_ERROR "COMDAT sections in ${OBJECT}:\n${sections}")
endif()

foreach(library IN LISTS LIBRARIES)
  plovrin_disassemble(${library} code)
  plovrin_forbid("${code}" "\t${aligned_moves}[ \t][^\n]*%ymm[^\n]*"
    "aligned 32-byte moves in ${library}")
endforeach()
message(STATUS "checked ${OBJECT} (${wide_count} instructions on 32-byte vectors) and ${LIBRARIES}")
