# The Verdane program: start-up housekeeping (no Qt), the main window and build/bin/verdane.
add_library(vdn_startup STATIC ${CMAKE_CURRENT_SOURCE_DIR}/startup.cpp)
target_include_directories(vdn_startup PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vdn_startup PUBLIC vdn_simdoc vdn_registry)

set(CMAKE_AUTOMOC ON)
add_library(vdn_mainwin STATIC ${CMAKE_CURRENT_SOURCE_DIR}/mainfrm.cpp ${CMAKE_CURRENT_SOURCE_DIR}/mainfrm.h)
target_link_libraries(vdn_mainwin PUBLIC vdn_startup vdn_dialogs vdn_core_modelreg vdn_widgets Qt6::Widgets)

add_executable(verdane ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
target_link_libraries(verdane PRIVATE vdn_mainwin)

vdn_test(test_mainwin SOURCES ${PROJECT_SOURCE_DIR}/core/widgets/tests/test_main.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_mainwin.cpp LIBS vdn_mainwin Qt6::Test)

add_executable(main_window_shot ${CMAKE_CURRENT_SOURCE_DIR}/tools/main_window_shot.cpp)
set_target_properties(main_window_shot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
target_link_libraries(main_window_shot PRIVATE vdn_mainwin)
