# The report designer and its variable selection dialog (Qt), on the designer's rules.
if(NOT TARGET vdn_reports_design OR NOT TARGET vdn_widgets_trees)
  return()
endif()
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)

add_library(vdn_reports_designer STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/widgets/dlgeditreport.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/widgets/dlgeditreportui.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/widgets/dlgeditreport.h
  ${CMAKE_CURRENT_SOURCE_DIR}/widgets/dlgvarssel.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/widgets/vargriddelegate.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/widgets/vargriddelegate.h
  ${CMAKE_CURRENT_SOURCE_DIR}/widgets/dlgvarssel.h)
set_target_properties(vdn_reports_designer PROPERTIES AUTOMOC ON)
target_include_directories(vdn_reports_designer PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vdn_reports_designer PUBLIC vdn_reports_design vdn_widgets_trees Qt6::Widgets)

vdn_test(reports_designer_tests
  SOURCES ${PROJECT_SOURCE_DIR}/core/widgets/tests/test_main.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_designer_dialogs.cpp
  LIBS vdn_reports_designer Qt6::Test)

# A picture of the designer at its smallest size (scripts/screenshot-widgets); not a test.
add_executable(designer_shot ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tools/designer_shot.cpp)
set_target_properties(designer_shot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
target_link_libraries(designer_shot PRIVATE vdn_reports_designer Qt6::Test)
