# Start-up, child processes, shared objects and the main hash under memory limits.
vesk_add_tool(vesk-processes tools/vesk_processes.cpp)

foreach(variant IN LISTS VESK_VARIANTS)
  add_test(NAME child_processes_${variant}
           COMMAND ${VESK_SANITIZER_LOGS} python3 ${CMAKE_CURRENT_SOURCE_DIR}/engine_processes.py
                   $<TARGET_FILE:vesk-processes-${variant}> $<TARGET_FILE:vesk-${variant}>)
endforeach()

# An address-space limit means nothing to the sanitizers' shadow memory.
if(NOT VESK_SANITIZE)
  foreach(variant IN LISTS VESK_VARIANTS)
    add_test(NAME hash_under_memory_limit_${variant}
             COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/engine_memory_limit.py $<TARGET_FILE:vesk-${variant}>)
  endforeach()
endif()

# Skipped (77) until the engine answers "uci".
foreach(variant IN LISTS VESK_VARIANTS)
  add_test(NAME restart_${variant}
           COMMAND ${VESK_SANITIZER_LOGS} python3 ${CMAKE_CURRENT_SOURCE_DIR}/engine_restart.py $<TARGET_FILE:vesk-${variant}>)
  set_tests_properties(restart_${variant} PROPERTIES SKIP_RETURN_CODE 77)
endforeach()

# The lock benchmark still runs (a short round; its figures are read by hand).
vesk_add_tool(lock-bench bench/lock_bench.cpp)
add_test(NAME lock_bench_runs COMMAND lock-bench-x64 10000)
