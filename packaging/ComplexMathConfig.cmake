# find_package(ComplexMath): the installed package's header and GUID
# definitions as the imported target ComplexMath::ComplexMath (link it and
# include "ComplexMath_h.h"), and its type library as ComplexMath_TLB.
get_filename_component(_cm_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(_cm_guids "${_cm_root}/include/ComplexMath_i.c")
if(NOT TARGET ComplexMath::ComplexMath)
  add_library(ComplexMath::ComplexMath INTERFACE IMPORTED)
  set_target_properties(ComplexMath::ComplexMath PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${_cm_root}/include"
    INTERFACE_SOURCES "${_cm_guids}"
    INTERFACE_LINK_LIBRARIES "ole32;oleaut32;uuid")
endif()
# The GUID definitions compile as C++ too, for projects without C.
get_property(_cm_languages GLOBAL PROPERTY ENABLED_LANGUAGES)
if(NOT "C" IN_LIST _cm_languages)
  set_source_files_properties("${_cm_guids}" PROPERTIES LANGUAGE CXX)
endif()
set(ComplexMath_TLB "${_cm_root}/include/ComplexMath.tlb")
set(ComplexMath_FOUND TRUE)
unset(_cm_root)
unset(_cm_guids)
unset(_cm_languages)
