# The real library's vectors are not ours to commit: they stay beside the
# repository (TW_SHARED_DIR). Without them one placeholder reports the skip.
get_filename_component(TW_OODLE_VECTORS "${TW_SHARED_DIR}/oodle-vectors" ABSOLUTE)
if(EXISTS "${TW_OODLE_VECTORS}")
  tw_add_test_suite(test_codec_vectors codec_vectors twcodec)
else()
  add_test(NAME codec_vectors.skipped
           COMMAND ${CMAKE_COMMAND} -E echo "Skipped: the Oodle vector tests need ${TW_OODLE_VECTORS}")
  set_tests_properties(codec_vectors.skipped PROPERTIES SKIP_REGULAR_EXPRESSION "Skipped:")
endif()
