# The PV search at depth 10 over positions from games: every build gives the
# same score, node count and move.
set(search_depth_tools "")
foreach(variant IN LISTS VESK_VARIANTS)
  list(APPEND search_depth_tools $<TARGET_FILE:vesk-search-${variant}>)
endforeach()
add_test(NAME search_depth_10_builds_agree
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/search_depth_builds_agree.sh 10
                 ${CMAKE_CURRENT_SOURCE_DIR}/data/game_positions.txt 5 ${search_depth_tools})
