# Fails when the built aarch64 library contains an instruction whose result
# would not be the library's own:
#   - fused multiply-add in any form (fmadd, fmsub, fnmadd, fnmsub, and the
#     vector fmla, fmls): one rounding instead of two;
#   - fabs and fneg: with FPCR.AH set by the caller they leave a NaN's sign
#     alone, while the library's absolute value always clears it.
# Arguments: -DOBJDUMP=<objdump> -DLIBRARY=<libplovrin.so>
include(${CMAKE_CURRENT_LIST_DIR}/disassembly.cmake)

plovrin_disassemble(${LIBRARY} listing)
# A listing without the entry point or the square root is not the library.
foreach(expected "<cldaisy_>:" "\tfsqrt\t")
  string(FIND "${listing}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "no '${expected}' in the disassembly of ${LIBRARY}")
  endif()
endforeach()
plovrin_forbid("${listing}" "\n[ ]*[0-9a-f]+:\t(fn?m(add|sub)|fml[as]|fabs|fneg)[ \t][^\n]*"
  "instructions the library must not contain")
