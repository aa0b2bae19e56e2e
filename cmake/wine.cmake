# Cross-built Windows programs run under wine, in a private prefix inside the
# build tree. The prefix is made while building, so that the first test run
# does not spend its time limits setting wine up.
find_program(PLOVRIN_WINE NAMES wine)
if(NOT PLOVRIN_WINE)
  message(STATUS "wine not found: the Windows test programs can be built but not run")
  return()
endif()

set(PLOVRIN_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run ${PLOVRIN_WINEPREFIX})

add_custom_command(
  OUTPUT ${PLOVRIN_WINEPREFIX}/system.reg
  COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} cmd /c exit
  COMMENT "Setting up the wine prefix ${PLOVRIN_WINEPREFIX}"
  VERBATIM)
add_custom_target(plovrin_wineprefix ALL DEPENDS ${PLOVRIN_WINEPREFIX}/system.reg)
