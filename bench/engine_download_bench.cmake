target_link_libraries(${name} PRIVATE twengine twtestservice)
