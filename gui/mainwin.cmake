# The Verdane program's start-up housekeeping (no Qt). The main window, the simulation window
# and build/bin/verdane are in simwin.cmake.
add_library(vdn_startup STATIC ${CMAKE_CURRENT_SOURCE_DIR}/startup.cpp)
target_include_directories(vdn_startup PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vdn_startup PUBLIC vdn_simdoc vdn_registry)
