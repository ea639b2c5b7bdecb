# The program's application object: the guard every event is dispatched in.
add_library(vdn_app STATIC ${CMAKE_CURRENT_SOURCE_DIR}/verdaneapp.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/verdaneapp.h)
target_include_directories(vdn_app PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vdn_app PUBLIC Qt6::Widgets)
target_link_libraries(verdane PRIVATE vdn_app)
vdn_test(test_verdaneapp SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_verdaneapp.cpp
  LIBS vdn_app Qt6::Test)
