# The themes' widgets, offscreen, with the shell's styles.
tw_add_test_suite(test_themesui themesui twthemesui twtestapp)
