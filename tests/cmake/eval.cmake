# The evaluation: the bulk scoring tool, the speed benchmark and the tests
# that compare the builds and the variants with each other.
vesk_add_tool(vesk-eval tools/vesk_eval.cpp)
vesk_add_tool(eval-bench bench/eval_bench.cpp)

set(eval_tools "")
foreach(variant IN LISTS VESK_VARIANTS)
  target_compile_definitions(eval-bench-${variant} PRIVATE VESK_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
  list(APPEND eval_tools $<TARGET_FILE:vesk-eval-${variant}>)
endforeach()

add_test(NAME eval_builds_and_variants_agree
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/eval_builds_agree.sh
                 ${CMAKE_CURRENT_SOURCE_DIR}/data/eval_positions.txt ${eval_tools})

# The benchmark still runs (one round; its figures are read by hand).
add_test(NAME eval_bench_runs COMMAND eval-bench-x64 1)

if(NOT VESK_SANITIZE)
  add_test(NAME popcnt_only_in_its_variant
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/popcnt_confined.sh
                   $<TARGET_FILE:vesk-eval-x64> $<TARGET_FILE:vesk-eval-x86>)
endif()
