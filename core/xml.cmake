# xml units: the XML document wrapper, the value-element reader and the escaping routines.
add_library(vdn_core_xml STATIC ${CMAKE_CURRENT_SOURCE_DIR}/xmlparser.cpp)
target_include_directories(vdn_core_xml PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
target_link_libraries(vdn_core_xml PRIVATE PkgConfig::PUGIXML)
target_link_libraries(vdn_core INTERFACE vdn_core_xml)

vdn_test(test_xmlparser SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_xmlparser.cpp
  LIBS vdn_core_xml)

