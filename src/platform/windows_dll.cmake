# plovrin.dll: every shared library and object library defined in this
# directory is built as follows on Windows.
get_property(plovrin_src_targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
foreach(target IN LISTS plovrin_src_targets)
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "OBJECT_LIBRARY")
    # x64 Windows passes a fault up the stack by the unwind data of each
    # frame; without it a fault inside cldaisy_ could not reach the host's
    # handlers.
    target_compile_options(${target} PRIVATE -fasynchronous-unwind-tables)
  elseif(kind STREQUAL "SHARED_LIBRARY")
    # The module-definition file names the library and its one export (by
    # name, ordinal 1), so nothing else is exported.
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/plovrin.def)
    set_target_properties(${target} PROPERTIES PREFIX "")
    # No C start files and no default libraries: the DLL has no entry point
    # (address 0), so the loader runs no code of its own on load, unload or
    # thread start, and it imports no C runtime: its only imports are the
    # kernel32 call that asks for AVX2 and the ntdll one that lists the
    # host's runtimes for errno (platform/domain_error_windows.cpp). libgcc stays
    # available, statically, for any helper the compiler may call.
    target_link_options(${target} PRIVATE
      -nostartfiles -nostdlib -Wl,--entry=0 -Wl,--no-insert-timestamp)
    target_link_libraries(${target} PRIVATE kernel32 ntdll gcc)
  endif()
endforeach()

# plovrin.lib: an import library made from the module-definition file, for
# linkers that take import libraries by that name (Visual C++, clang-cl);
# GNU toolchains link libplovrin.dll.a, which the linker writes. Both are
# installed beside the DLL's module-definition file.
find_program(PLOVRIN_DLLTOOL NAMES ${CMAKE_DLLTOOL} x86_64-w64-mingw32-dlltool dlltool REQUIRED)
set(PLOVRIN_IMPORT_LIBRARY ${CMAKE_CURRENT_BINARY_DIR}/plovrin.lib)
add_custom_command(OUTPUT ${PLOVRIN_IMPORT_LIBRARY}
  COMMAND ${PLOVRIN_DLLTOOL} --machine i386:x86-64 --dllname plovrin.dll --temp-prefix plovrin
    --input-def ${CMAKE_CURRENT_LIST_DIR}/plovrin.def --output-lib plovrin.lib
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/plovrin.def
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  COMMENT "Making the import library plovrin.lib"
  VERBATIM)
add_custom_target(plovrin_import_library ALL DEPENDS ${PLOVRIN_IMPORT_LIBRARY})
include(GNUInstallDirs)
install(FILES ${PLOVRIN_IMPORT_LIBRARY} ${CMAKE_CURRENT_LIST_DIR}/plovrin.def
  DESTINATION ${CMAKE_INSTALL_LIBDIR})
