# The reviewers' gallery: renders named windows and controls to PNG files.
# Entries are the *.cpp files here; a window library that adds entries links
# itself in through a gallery-*.cmake file beside this one.
file(GLOB TW_GALLERY_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(tw_gallery ${TW_GALLERY_SOURCES})
target_include_directories(tw_gallery PRIVATE ${CMAKE_SOURCE_DIR})
set_target_properties(tw_gallery PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/gallery)
target_link_libraries(tw_gallery PRIVATE twshell twthemes Qt6::Test tw_warnings)
file(GLOB TW_GALLERY_LINKS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/gallery-*.cmake)
foreach(link ${TW_GALLERY_LINKS})
  include(${link})
endforeach()

# Every entry renders to a PNG of more than one colour.
add_test(NAME gallery.smoke COMMAND tw_gallery --out ${CMAKE_BINARY_DIR}/gallery-smoke --verify)
set_tests_properties(gallery.smoke PROPERTIES ENVIRONMENT "${TW_TEST_ENV}")
