# The engine tests' window stand-ins: a dispatcher the test pumps and a fake main window.
file(GLOB TW_TEST_ENGINE_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/engine/*.cpp)
add_library(twtestengine STATIC ${TW_TEST_ENGINE_SOURCES})
target_link_libraries(twtestengine PUBLIC twtestsupport twengine PRIVATE tw_warnings)
target_link_libraries(test_engine PRIVATE twtestengine)
target_link_libraries(test_engine PRIVATE twtestservice)
