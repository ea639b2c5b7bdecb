# The weather component library, build/bin/weather.so, with its archive extraction, and their tests.
add_library(vdn_weathercomp STATIC
  ${CMAKE_CURRENT_LIST_DIR}/archive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/weathercomp.cpp)
target_include_directories(vdn_weathercomp PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR})
target_link_libraries(vdn_weathercomp PUBLIC vdn_weatherdata vdn_framework)

vdn_component_library(weather
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/weatherlib.cpp
  LIBS vdn_framework_exports vdn_framework vdn_weathercomp)
target_include_directories(weather PRIVATE ${PROJECT_SOURCE_DIR})
