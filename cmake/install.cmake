# Installation: the library with its soname links, the header, the tool, a
# CMake package (find_package(plovrin) gives plovrin::plovrin) and plovrin.pc.
# Both package files find the installation relative to themselves, so a tree
# installed with any --prefix can be moved.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(PLOVRIN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/plovrin)

install(TARGETS plovrin EXPORT plovrinTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/plovrin.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(TARGET plovrin_tool)
  install(TARGETS plovrin_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT plovrinTargets NAMESPACE plovrin:: DESTINATION ${PLOVRIN_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/plovrinConfig.cmake.in
  ${PROJECT_BINARY_DIR}/plovrinConfig.cmake
  INSTALL_DESTINATION ${PLOVRIN_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/plovrinConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/plovrinConfig.cmake ${PROJECT_BINARY_DIR}/plovrinConfigVersion.cmake
  DESTINATION ${PLOVRIN_CMAKE_DIR})

# plovrin.pc names its prefix relative to its own directory.
file(RELATIVE_PATH PLOVRIN_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" PLOVRIN_PC_TO_PREFIX "${PLOVRIN_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/plovrin.pc.in ${PROJECT_BINARY_DIR}/plovrin.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/plovrin.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
