# Minimap test support: synthetic scripts and small archives.
file(GLOB TW_TEST_MINIMAP_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../support/minimap/*.cpp)
add_library(twtestminimap STATIC ${TW_TEST_MINIMAP_SOURCES})
target_link_libraries(twtestminimap PUBLIC twtestsupport twgametext twcore Qt6::Core PRIVATE tw_warnings)

tw_add_test_suite(test_minimapicons minimapicons twminimapicons twtestminimap twtestengine nlohmann_json::nlohmann_json)
if(TARGET test_minimapicons)
  target_compile_definitions(test_minimapicons PRIVATE
    TW_MINIMAP_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/data")
endif()
if(TARGET test_minimapicons)
  target_link_libraries(test_minimapicons PRIVATE twtestdds)
endif()

# The probe: writes the fixture archive, and runs the generator over an index.
add_executable(tw_minimap_probe ${CMAKE_CURRENT_LIST_DIR}/../support/minimap/probe/tw_minimap_probe.cpp)
target_link_libraries(tw_minimap_probe PRIVATE twminimapicons twtestminimap tw_warnings)
add_test(NAME MinimapProbe.FixtureThenRun
         COMMAND sh -c "rm -rf \"$1\" && \"$0\" --write-fixture \"$1/a\" && \"$0\" --index \"$1/a/Bundles2/_.index.bin\" --zoom 2.0 --out \"$1/o\" && iconv -f UTF-16LE -t UTF-8 \"$1/o/metadata/characters/character.ot\" | grep -q 'define_state = \"tw_rarity_controller_follow\"' && iconv -f UTF-16LE -t UTF-8 \"$1/o/metadata/chests/delvechests/densefossilchest.ot\" | grep -q 'extends \"Metadata/Chests/DelveChests/DelveChestBase\"'"
                 $<TARGET_FILE:tw_minimap_probe> ${CMAKE_BINARY_DIR}/test-env/minimap-probe)
set_tests_properties(MinimapProbe.FixtureThenRun PROPERTIES ENVIRONMENT "${TW_TEST_ENV}")
