target_link_libraries(${name} PRIVATE twcolors twtestcolors)
