# Repositories: the user's libraries of ready-made components, report plans and code fragments.
add_library(vdn_repos STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/repospsr.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/fldrpsr.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/repositem.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/cwrepos.cpp)
target_include_directories(vdn_repos PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vdn_repos PUBLIC vdn_core_descr vdn_core_values vdn_core_util vdn_farmsystem)
vdn_test(test_repository SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_repository.cpp LIBS vdn_repos)

# The standard repository lands beside the programs.
add_custom_command(OUTPUT ${VDN_BIN_DIR}/stdrepos.vdr
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/data/stdrepos.vdr ${VDN_BIN_DIR}/stdrepos.vdr
  DEPENDS ${PROJECT_SOURCE_DIR}/data/stdrepos.vdr VERBATIM)
add_custom_target(vdn_stdrepos ALL DEPENDS ${VDN_BIN_DIR}/stdrepos.vdr)
add_dependencies(vdn_repos vdn_stdrepos)
