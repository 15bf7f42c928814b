# Minimap test support: synthetic scripts and small archives.
file(GLOB TW_TEST_MINIMAP_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../support/minimap/*.cpp)
add_library(twtestminimap STATIC ${TW_TEST_MINIMAP_SOURCES})
target_link_libraries(twtestminimap PUBLIC twtestsupport twgametext twcore Qt6::Core PRIVATE tw_warnings)

tw_add_test_suite(test_minimapicons minimapicons twminimapicons twtestminimap nlohmann_json::nlohmann_json)
if(TARGET test_minimapicons)
  target_compile_definitions(test_minimapicons PRIVATE
    TW_MINIMAP_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/data")
endif()
if(TARGET test_minimapicons)
  target_link_libraries(test_minimapicons PRIVATE twtestdds)
endif()
