# Fails when the built aarch64 library contains an instruction whose result
# would not be the library's own:
#   - fused multiply-add in any form (fmadd, fmsub, fnmadd, fnmsub, and the
#     vector fmla, fmls): one rounding instead of two;
#   - fabs and fneg: with FPCR.AH set by the caller they leave a NaN's sign
#     alone, while the library's absolute value always clears it.
# Usage: cmake -DOBJDUMP=<objdump> -DLIBRARY=<libplovrin.so> -P <this file>
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${LIBRARY}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed on ${LIBRARY}")
endif()
# A listing without the entry point or the square root is not the library.
foreach(expected "<cldaisy_>:" "\tfsqrt\t")
  string(FIND "${listing}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "no '${expected}' in the disassembly of ${LIBRARY}")
  endif()
endforeach()

string(REGEX MATCHALL "\n[ ]*[0-9a-f]+:\t(fn?m(add|sub)|fml[as]|fabs|fneg)[ \t][^\n]*"
       offending "${listing}")
if(offending)
  string(REPLACE ";" "" offending "${offending}")
  message(FATAL_ERROR "instructions the library must not contain:${offending}")
endif()
