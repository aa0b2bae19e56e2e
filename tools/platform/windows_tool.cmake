# plovrin.exe: one file, with the C++ runtime linked in statically; it loads
# plovrin.dll beside itself, then by name (library_loader_windows.cpp), and
# keeps its standard streams in binary mode (windows_binary_streams.cpp).
target_sources(plovrin_tool PRIVATE
  platform/library_loader_windows.cpp platform/windows_binary_streams.cpp)
target_link_options(plovrin_tool PRIVATE -static)
