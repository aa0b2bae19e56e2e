# What the machine-code audits share (included by each of them):
#   plovrin_disassemble(FILE OUT): objdump -d of FILE, without raw bytes;
#   plovrin_forbid(LISTING REGEX WHAT): fails, listing every match, when
#     the listing holds an instruction it must not.
#   plovrin_expect_code(LISTING FILE): fails when the listing holds too few
#     instructions to be a real library (a disassembly that found nothing
#     would pass every check).
function(plovrin_disassemble file out)
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${file}
                  OUTPUT_VARIABLE code RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${file}")
  endif()
  set(${out} "${code}" PARENT_SCOPE)
endfunction()

function(plovrin_forbid listing regex what)
  string(REGEX MATCHALL "${regex}" found "${listing}")
  if(found)
    list(REMOVE_DUPLICATES found)
    string(REPLACE ";" "\n" found "${found}")
    message(FATAL_ERROR "${what}:\n${found}")
  endif()
endfunction()

function(plovrin_expect_code listing file)
  string(REGEX MATCHALL "\n[ \t]*[0-9a-f]+:\t" instructions "${listing}")
  list(LENGTH instructions count)
  if(count LESS 100)
    message(FATAL_ERROR "no code found in ${file}")
  endif()
endfunction()
