tw_add_test_suite(test_minimapicons minimapicons twminimapicons nlohmann_json::nlohmann_json)
if(TARGET test_minimapicons)
  target_compile_definitions(test_minimapicons PRIVATE
    TW_MINIMAP_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/data")
endif()
if(TARGET test_minimapicons)
  target_link_libraries(test_minimapicons PRIVATE twtestdds)
endif()
