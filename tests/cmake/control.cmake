# The engine's streams through pipes, for every build.
foreach(variant IN LISTS VESK_VARIANTS)
  add_test(NAME engine_streams_${variant}
           COMMAND ${VESK_SANITIZER_LOGS} sh ${CMAKE_CURRENT_SOURCE_DIR}/engine_streams.sh $<TARGET_FILE:vesk-${variant}>)
endforeach()
