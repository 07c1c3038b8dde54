# The package of an installed Kestrune: the imported target Kestrune::kestrune.
# The library's own dependencies stay private to it, so nothing else is looked for.
include(${CMAKE_CURRENT_LIST_DIR}/KestruneTargets.cmake)
