target_link_libraries(${name} PRIVATE twengine twtestengine twtestservice)
