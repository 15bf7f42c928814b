target_link_libraries(${name} PRIVATE tweditorui twtestapp twgametext)
