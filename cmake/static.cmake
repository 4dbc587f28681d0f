# Included right after project() by the `static` preset: one self-contained, stripped program that
# runs on any Linux of its architecture. Libraries are taken from their static archives.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
string(APPEND CMAKE_EXE_LINKER_FLAGS " -static -s")
