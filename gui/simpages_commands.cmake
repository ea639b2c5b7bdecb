# The simulation window's commands that open files in the text editor or copy an outputs
# database into an HDF5 file (through TLH5.so, loaded when the command runs).
target_sources(vdn_simform PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/simcommands.cpp)
target_link_libraries(vdn_simform PUBLIC vdn_reports vdn_simdoc_qt)
