# The special endgames and passed pawns: every build and variant scores the
# endgame positions alike.
set(endgame_eval_tools "")
foreach(variant IN LISTS VESK_VARIANTS)
  list(APPEND endgame_eval_tools $<TARGET_FILE:vesk-eval-${variant}>)
endforeach()
add_test(NAME endgame_builds_and_variants_agree
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/eval_builds_agree.sh
                 ${CMAKE_CURRENT_SOURCE_DIR}/data/eval_endgame_positions.txt ${endgame_eval_tools})
