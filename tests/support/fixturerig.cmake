# Sources of the board/console rig that the sequence, CPLD and lift tests compile in:
# include() this, then add ${fixturerig_sources} to a test's sources.
set(fixturerig_sources
  ${CMAKE_CURRENT_LIST_DIR}/cpldframes.h
  ${CMAKE_CURRENT_LIST_DIR}/cpldframes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bmcconsole.h
  ${CMAKE_CURRENT_LIST_DIR}/bmcconsole.cpp
  ${CMAKE_CURRENT_LIST_DIR}/motorini.h
  ${CMAKE_CURRENT_LIST_DIR}/motorini.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fixturerig.h
  ${CMAKE_CURRENT_LIST_DIR}/fixturerig.cpp
)
