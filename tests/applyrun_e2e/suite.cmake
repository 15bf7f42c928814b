# Apply clicks through the engine with the real local generators handed in.
tw_add_test_suite(test_applyrun_e2e applyrun_e2e twengine twminimapicons twbeasts twtestengine twtestservice
                  twtestminimap twtestbeasts)
