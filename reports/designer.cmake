# The report designer's and the results dialog's rules, without windows.
add_library(vdn_reports_design STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/planedit.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/editreportrules.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/sectioncodec.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/vargrid.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/resultsbuild.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/resultspanel.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/resultstree.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/chartdlgrules.cpp)
target_include_directories(vdn_reports_design PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vdn_reports_design PUBLIC vdn_reports vdn_farmsystem)

vdn_test(reports_design_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_planedit.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_editreportrules.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_sectioncodec.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_vargrid.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_resultsbuild.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_resultspanel.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_resultstree.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_chartdlgrules.cpp
  LIBS vdn_reports_design)
