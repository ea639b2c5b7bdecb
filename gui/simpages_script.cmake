# The Manager Script page of the simulation window and its Variables and Events trees.
find_package(Qt6 REQUIRED COMPONENTS Widgets PrintSupport Test)
add_library(vdn_simscript_rules STATIC ${CMAKE_CURRENT_SOURCE_DIR}/simscriptrules.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/scriptfindrules.cpp)
target_include_directories(vdn_simscript_rules PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vdn_simscript_rules PUBLIC vdn_simdoc vdn_simrun vdn_repos vdn_rules)
set_target_properties(vdn_simscript_rules PROPERTIES AUTOMOC OFF)
vdn_test(test_simscriptrules SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_simscriptrules.cpp
  LIBS vdn_simscript_rules)
if(VDN_TESTS)
  # The script check is tried with the real management library.
  add_dependencies(test_simscriptrules manager)
endif()

add_library(vdn_simpage_script STATIC ${CMAKE_CURRENT_SOURCE_DIR}/simscript.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/simscripttrees.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/simscriptpopup.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/scriptedit.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/scriptfind.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/scriptprint.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/simscript.h
  ${CMAKE_CURRENT_SOURCE_DIR}/scriptedit.h
  ${CMAKE_CURRENT_SOURCE_DIR}/scriptfind.h
  ${CMAKE_CURRENT_SOURCE_DIR}/scriptprint.h)
target_include_directories(vdn_simpage_script PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vdn_simpage_script PUBLIC vdn_simscript_rules vdn_simpage vdn_simdoc vdn_simrun vdn_repos vdn_rules_widgets
  vdn_widgets_trees Qt6::Widgets Qt6::PrintSupport)
target_link_libraries(vdn_simform PUBLIC vdn_simpage_script)

vdn_test(test_simscript SOURCES ${PROJECT_SOURCE_DIR}/core/widgets/tests/test_main.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_simscript.cpp LIBS vdn_simform Qt6::Test)
if(VDN_TESTS)
  add_dependencies(test_simscript manager Horolan sequencer output)
endif()

# A picture of the page with its Variables tree (scripts/screenshot-widgets); not a test.
add_executable(script_page_shot ${CMAKE_CURRENT_SOURCE_DIR}/tools/script_page_shot.cpp)
set_target_properties(script_page_shot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
target_link_libraries(script_page_shot PRIVATE vdn_simform)
target_compile_definitions(script_page_shot PRIVATE VDN_BIN_DIR="${VDN_BIN_DIR}")
add_dependencies(script_page_shot manager Horolan sequencer)
