# sim units: the component library proxy, the simulation object with its SDML writer and
# engine binding, the run list, and the .NET layer.
add_library(vdn_core_sim STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/dotnet.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/dxlcomp.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/protbind.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/dxlsim.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/proclist.cpp)
target_include_directories(vdn_core_sim PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
target_link_libraries(vdn_core_sim PUBLIC vdn_core)
