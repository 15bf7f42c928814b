tw_add_test_suite(test_common_texts common/texts twtexts)
