tw_add_test_suite(test_beasts beasts twbeasts)
if(TARGET test_beasts)
  target_compile_definitions(test_beasts PRIVATE TW_BEASTS_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/data")
endif()

# The beasts archive fixture, for the generator tests and the probe.
add_library(twtestbeasts STATIC ${CMAKE_CURRENT_LIST_DIR}/../support/beasts/BeastsFixture.cpp)
target_link_libraries(twtestbeasts PUBLIC twbeasts twtestsupport PRIVATE tw_warnings)
if(TARGET test_beasts)
  target_link_libraries(test_beasts PRIVATE twtestbeasts)
endif()
