# Read by cpack when it packs. The program's name is not ASCII: see file-raw.
set(FILE_EXECUTABLE "${CMAKE_CURRENT_LIST_DIR}/file-raw" CACHE FILEPATH "file(1) keeping names raw")
