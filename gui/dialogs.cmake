# The help binding and the main window's dialogs.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test PrintSupport)
find_package(LibXml2 REQUIRED)
find_package(LibXslt REQUIRED)

set(VDN_DIALOG_UNITS help msgboxsink dlgmodicon dlgnewmodel vmodreg vinfodlg vabout vtypedlg dlgsdml dlgcompupgrade voptdlg ostraupgrader)
set(VDN_DIALOG_SOURCES)
foreach(u ${VDN_DIALOG_UNITS})
  list(APPEND VDN_DIALOG_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${u}.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${u}.h)
endforeach()
add_library(vdn_dialogs STATIC ${VDN_DIALOG_SOURCES} ${PROJECT_SOURCE_DIR}/data/icons/dialogs.qrc)
set_target_properties(vdn_dialogs PROPERTIES AUTOMOC ON AUTORCC ON)
target_include_directories(vdn_dialogs PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vdn_dialogs PUBLIC vdn_widgets_trees vdn_simdoc Qt6::Widgets Qt6::PrintSupport
  LibXslt::LibXslt LibXml2::LibXml2)

# Our style sheet for component descriptions goes beside the program.
add_custom_command(OUTPUT ${VDN_BIN_DIR}/comp.xsl
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/data/comp.xsl ${VDN_BIN_DIR}/comp.xsl
  DEPENDS ${PROJECT_SOURCE_DIR}/data/comp.xsl VERBATIM)
add_custom_target(vdn_comp_xsl ALL DEPENDS ${VDN_BIN_DIR}/comp.xsl)
add_dependencies(vdn_dialogs vdn_comp_xsl)

vdn_test(test_dialogs SOURCES ${PROJECT_SOURCE_DIR}/core/widgets/tests/test_main.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_dlg_help.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_dlg_models.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_dlg_info.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_dlg_small.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_dlg_upgrader.cpp
  LIBS vdn_dialogs vdn_registry Qt6::Test)
if(TARGET test_dialogs)
  target_include_directories(test_dialogs PRIVATE ${PROJECT_SOURCE_DIR}/core/widgets/tests)
  target_compile_definitions(test_dialogs PRIVATE VDN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VDN_DATA_HELP="${PROJECT_SOURCE_DIR}/data/help")
endif()

# Pictures of each dialog (scripts/screenshot-widgets); not a test.
add_executable(dialogs_shot ${CMAKE_CURRENT_SOURCE_DIR}/tools/dialogs_shot.cpp)
set_target_properties(dialogs_shot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools AUTOMOC ON)
target_link_libraries(dialogs_shot PRIVATE vdn_dialogs vdn_registry Qt6::Test)
target_compile_definitions(dialogs_shot PRIVATE VDN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
