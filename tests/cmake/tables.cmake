# The evaluation's start-up tables: the material table and the king-and-pawn bitbase.

vesk_add_tool(table_bench tools/table_bench.cpp)

# Every build computes the same tables.
set(table_digests "")
foreach(variant IN LISTS VESK_VARIANTS)
  string(APPEND table_digests " \"$(\"$<TARGET_FILE:table_bench-${variant}>\" digest)\"")
endforeach()
add_test(NAME tables_equal_in_every_build
         COMMAND sh -c "set -- ${table_digests}; echo \"$@\"; for d; do [ -n \"$d\" ] && [ \"$d\" = \"$1\" ] || exit 1; done")

# The king-and-pawn bitbase against an independent oracle, the Gaviota 3-men
# tablebase (Debian's gaviotatb and libgaviotatb-dev).
find_path(GAVIOTA_INCLUDE_DIR gtb-probe.h)
find_library(GAVIOTA_LIBRARY gaviotatb)
set(GAVIOTA_TABLE_DIR /usr/share/gaviotatb/gtb4)
if(GAVIOTA_INCLUDE_DIR AND GAVIOTA_LIBRARY AND EXISTS ${GAVIOTA_TABLE_DIR}/kpk.gtb.cp4)
  add_executable(kpk_oracle_tests oracle/kpk_oracle_test.cpp)
  target_include_directories(kpk_oracle_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${GAVIOTA_INCLUDE_DIR})
  target_compile_definitions(kpk_oracle_tests PRIVATE VESK_GAVIOTA_DIR="${GAVIOTA_TABLE_DIR}")
  target_link_libraries(kpk_oracle_tests PRIVATE vesk_core_x64 ${GAVIOTA_LIBRARY} GTest::gtest GTest::gtest_main)
  add_test(NAME kpk_bitbase_against_tablebase COMMAND kpk_oracle_tests)
else()
  message(WARNING "Gaviota tablebase (gaviotatb, libgaviotatb-dev) not found: the bitbase oracle test is left out")
endif()

# The material table when its shared object cannot be made.
foreach(variant IN LISTS VESK_VARIANTS)
  add_test(NAME private_tables_${variant}
           COMMAND ${VESK_SANITIZER_LOGS} sh ${CMAKE_CURRENT_SOURCE_DIR}/private_tables.sh $<TARGET_FILE:vesk-${variant}>)
endforeach()
add_test(NAME private_material_table_unit_tests
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/private_tables.sh $<TARGET_FILE:vesk-x64> $<TARGET_FILE:vesk_unit_tests>)
