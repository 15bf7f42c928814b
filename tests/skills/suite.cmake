# The skills panels, their state buttons, pictures and the skills window, offscreen.
tw_add_test_suite(test_skills skills twskillsui twtestapp)
# A small picture root of the tests' own (":/skilltest/Assets/...").
file(GLOB_RECURSE TW_SKILL_TEST_ASSETS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/data/*)
if(TARGET test_skills)
  qt_add_resources(test_skills skilltestassets PREFIX "/skilltest" BASE ${CMAKE_CURRENT_LIST_DIR}/data
                   FILES ${TW_SKILL_TEST_ASSETS})
endif()
