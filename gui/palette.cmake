# The main window's component palette, the icons shipped for the standard libraries, and the
# tests of the main window's palette and simulation-window commands.
target_sources(vdn_mainwin PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/palette.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/palette.h)

# One icon per shipped library, beside the programs in "icons" (the machine store names them).
# Each 32x32 PNG is drawn from the SVG of the same name in data/icons (rsvg-convert -w 32 -h 32).
set(VDN_LIBRARY_ICONS Horolan sequencer output weather manager paddock cashbook ostrans simulation)
set(VDN_ICON_FILES)
foreach(icon ${VDN_LIBRARY_ICONS})
  add_custom_command(OUTPUT ${VDN_BIN_DIR}/icons/${icon}.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VDN_BIN_DIR}/icons
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/data/icons/${icon}.png
      ${VDN_BIN_DIR}/icons/${icon}.png
    DEPENDS ${PROJECT_SOURCE_DIR}/data/icons/${icon}.png VERBATIM)
  list(APPEND VDN_ICON_FILES ${VDN_BIN_DIR}/icons/${icon}.png)
endforeach()
add_custom_target(vdn_library_icons ALL DEPENDS ${VDN_ICON_FILES})
add_dependencies(verdane vdn_library_icons)

if(VDN_TESTS)
  # The HDF5 copy is read back with libhdf5 alone.
  find_package(HDF5 REQUIRED COMPONENTS C HL)
endif()
vdn_test(test_mainwin_commands SOURCES ${PROJECT_SOURCE_DIR}/core/widgets/tests/test_main.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_mainwin_palette.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_mainwin_simcmds.cpp LIBS vdn_mainwin Qt6::Test
  ${HDF5_HL_LIBRARIES} ${HDF5_C_LIBRARIES} SQLite::SQLite3)
if(VDN_TESTS)
  target_include_directories(test_mainwin_commands SYSTEM PRIVATE ${HDF5_INCLUDE_DIRS})
  add_dependencies(test_mainwin_commands vdn_library_icons Horolan sequencer output prot
    tlwrapper manager TLH5)
endif()

# What the settings make of documents, Sequence on a factor value and the designer's icons.
vdn_test(test_mainwin_documents SOURCES ${PROJECT_SOURCE_DIR}/core/widgets/tests/test_main.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_mainwin_documents.cpp LIBS vdn_mainwin Qt6::Test
  SQLite::SQLite3)
if(VDN_TESTS)
  add_dependencies(test_mainwin_documents vdn_library_icons Horolan sequencer output prot
    tlwrapper manager)
endif()

# Pictures of the palette, the icons in a model tree, the library pop-up, the designer's
# custom colours and a 3D chart (scripts/screenshot-widgets).
add_executable(palette_shot ${CMAKE_CURRENT_SOURCE_DIR}/tools/palette_shot.cpp)
set_target_properties(palette_shot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
target_link_libraries(palette_shot PRIVATE vdn_mainwin Qt6::Test)
target_compile_definitions(palette_shot PRIVATE VDN_BIN_DIR="${VDN_BIN_DIR}")
add_dependencies(palette_shot vdn_example_doc vdn_library_icons Horolan sequencer output manager
  weather paddock cashbook ostrans tlwrapper)

# Pictures of the Models window, the palette's own pop-up and a factor value's Sequence dialog.
add_executable(commands_shot ${CMAKE_CURRENT_SOURCE_DIR}/tools/commands_shot.cpp)
set_target_properties(commands_shot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
target_link_libraries(commands_shot PRIVATE vdn_mainwin Qt6::Test)
target_compile_definitions(commands_shot PRIVATE VDN_BIN_DIR="${VDN_BIN_DIR}")
add_dependencies(commands_shot vdn_example_doc vdn_library_icons Horolan sequencer output manager
  weather paddock cashbook tlwrapper)
