# fixturereport on a generated 24-hour log: time and peak memory (scripts/bench).
if(TARGET fixturereport)
  add_executable(fixturereport_bench ${CMAKE_CURRENT_LIST_DIR}/reportbench.cpp)
  target_link_libraries(fixturereport_bench PRIVATE Qt5::Core)
  add_dependencies(fixturereport_bench fixturereport)
  target_compile_definitions(fixturereport_bench PRIVATE
    FIXTUREREPORT_PATH="$<TARGET_FILE:fixturereport>")
endif()
