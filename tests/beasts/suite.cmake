tw_add_test_suite(test_beasts beasts twbeasts)
if(TARGET test_beasts)
  target_compile_definitions(test_beasts PRIVATE TW_BEASTS_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/data")
endif()
