# The rules that end a game, through the pipes: positions seen before the
# root, forced repetitions, the fifty-move boundary and where a printed line
# ends. Each group is its own test so that they run in parallel.
foreach(group IN ITEMS seen_before_root forced_threefold fifty_move_boundary pv_ends_at_draw)
  vesk_protocol_test(rules_${group} ${VESK_PROTOCOL_DIR}/game_rule_tests.py $<TARGET_FILE:vesk-x64-popcnt> ${group})
endforeach()
