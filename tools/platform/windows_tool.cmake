# plovrin.exe: one file, with the C++ runtime linked in statically; it loads
# plovrin.dll beside itself, then by name (library_loader_windows.cpp), and
# keeps its standard streams in binary mode (windows_binary_streams.cpp).
get_target_property(plovrin_tool_sources plovrin_tool SOURCES)
list(TRANSFORM plovrin_tool_sources REPLACE "^library_loader\\.cpp$" "library_loader_windows.cpp")
set_property(TARGET plovrin_tool PROPERTY SOURCES ${plovrin_tool_sources} windows_binary_streams.cpp)
target_link_options(plovrin_tool PRIVATE -static)
