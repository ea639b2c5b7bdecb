# The weather, property and livestock objects and their rules (added to vdn_farmsystem).
target_sources(vdn_farmsystem PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/gweather.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gproperty.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gpasturemanage.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gstock.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/greplace.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/greprod.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ggrazing.cpp)
target_link_libraries(vdn_farmsystem PUBLIC vdn_weatherdata)

foreach(t property livestock livestock_files)
  vdn_test(test_fs_${t} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_${t}.cpp LIBS vdn_farmsystem)
endforeach()
