# The card-file grammar and the CSV rules that the converter compiles from
# the main program's sources; they depend on the standard library alone.
set(VOKCONV_SHARED_SOURCES ${CMAKE_SOURCE_DIR}/files/card_grammar.cpp
                           ${CMAKE_SOURCE_DIR}/platform/file_faults.cpp
                           ${CMAKE_SOURCE_DIR}/platform/dos_names.cpp
                           ${CMAKE_SOURCE_DIR}/platform/linux_codepage.cpp
                           ${CMAKE_SOURCE_DIR}/platform/text_codec.cpp)
