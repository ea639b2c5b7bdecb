# The model tree's rules, the clipboard formats and the Initialise page of the simulation window.
add_library(vdn_simmodel_rules STATIC ${CMAKE_CURRENT_SOURCE_DIR}/simmodel.cpp)
target_include_directories(vdn_simmodel_rules PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vdn_simmodel_rules PUBLIC vdn_core_util)
set_target_properties(vdn_simmodel_rules PROPERTIES AUTOMOC OFF)

add_library(vdn_cwclip STATIC ${CMAKE_CURRENT_SOURCE_DIR}/cwclip.cpp ${CMAKE_CURRENT_SOURCE_DIR}/cwclip.h)
target_include_directories(vdn_cwclip PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vdn_cwclip PUBLIC vdn_core_sim Qt6::Gui)

add_library(vdn_simpage_model STATIC ${CMAKE_CURRENT_SOURCE_DIR}/siminit.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/siminit.h)
target_link_libraries(vdn_simpage_model PUBLIC vdn_simmodel_rules vdn_cwclip vdn_simpage vdn_simdoc
  vdn_widgets_trees Qt6::Widgets)
target_link_libraries(vdn_simform PUBLIC vdn_simpage_model)

vdn_test(test_simmodel SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_simmodel.cpp
  LIBS vdn_simmodel_rules vdn_simoutputs_rules)
vdn_test(test_siminit SOURCES ${PROJECT_SOURCE_DIR}/core/widgets/tests/test_main.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_siminit.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_simform_tree.cpp
  LIBS vdn_simform Qt6::Test)
vdn_test(test_clipboard SOURCES ${PROJECT_SOURCE_DIR}/core/widgets/tests/test_main.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_clipboard.cpp LIBS vdn_cwclip Qt6::Widgets Qt6::Test)
# Puts a component text on the clipboard, or prints what the clipboard holds: the check that
# two running copies find the formats by name.
add_executable(clipboard_peer ${CMAKE_CURRENT_SOURCE_DIR}/tests/clipboard_peer.cpp)
set_target_properties(clipboard_peer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(clipboard_peer PRIVATE vdn_cwclip Qt6::Widgets)
if(VDN_TESTS)
  add_dependencies(test_simmodel output)
  add_dependencies(test_siminit Horolan sequencer output prot tlwrapper paddock manager pasture
    fakepasture)
  target_compile_definitions(test_siminit PRIVATE VDN_FAKES_DIR="${CMAKE_BINARY_DIR}/tests/fakes")
  add_dependencies(test_clipboard clipboard_peer)
  target_compile_definitions(test_clipboard PRIVATE
    VDN_CLIPBOARD_PEER="$<TARGET_FILE:clipboard_peer>")
endif()
