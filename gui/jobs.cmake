# Moving simulations to other machines: the script path scanner (no Qt).
add_library(vdn_jobs STATIC ${CMAKE_CURRENT_SOURCE_DIR}/scripttool.cpp)
target_include_directories(vdn_jobs PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vdn_jobs PUBLIC vdn_core_xml vdn_core_util)
vdn_test(test_scripttool SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_scripttool.cpp LIBS vdn_jobs)

# The path dialog (Qt).
set(CMAKE_AUTOMOC ON)
add_library(vdn_jobs_widgets STATIC ${CMAKE_CURRENT_SOURCE_DIR}/widgets/pathdlg.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/widgets/pathdlg.h)
target_link_libraries(vdn_jobs_widgets PUBLIC vdn_jobs vdn_widgets Qt6::Widgets)
vdn_test(test_pathdlg SOURCES ${PROJECT_SOURCE_DIR}/core/widgets/tests/test_main.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_pathdlg.cpp LIBS vdn_jobs_widgets Qt6::Test)
