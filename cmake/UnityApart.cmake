# Files compiled on their own in a batched build (JOBSLATE_UNITY): a file-local name of theirs clashes
# with another file's in the same batch.
set(apart
    src/foundation/EventHandler.cpp
    src/model/CardItems.cpp
    src/model/Memoleaf.cpp
    src/model/Sheet.cpp
    src/model/SheetSaving.cpp
    src/platform/UserDefaults.cpp
    src/platform/calendar/VdirEventStore.cpp
    src/platform/text/RTFReader.cpp
    src/windows/richtext/MemoleafViewController.cpp
    src/windows/sheetbrowser/SheetBrowserCommands.cpp
    src/windows/sheetbrowser/SheetTree.cpp
    src/windows/side/DesktopWindowController.cpp
    src/windows/side/DockWindowController.cpp)
set(tests_apart
    tests/app/LauncherTests.cpp
    tests/foundation/EventHandlerTests.cpp
    tests/model/TaskTests.cpp
    tests/platform/hotkeys/PortalHotKeyBackendTests.cpp
    tests/platform/text/RTFDTests.cpp
    tests/utilities/FSUtilitiesTests.cpp
    tests/utilities/RichTextDrawingTests.cpp
    tests/windows/sheetbrowser/SheetTreeTests.cpp)
list(TRANSFORM apart PREPEND ${CMAKE_SOURCE_DIR}/)
list(TRANSFORM tests_apart PREPEND ${CMAKE_SOURCE_DIR}/)
set_source_files_properties(${apart} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
if(JOBSLATE_TESTS)
  set_source_files_properties(${tests_apart} DIRECTORY ${CMAKE_SOURCE_DIR}/tests
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endif()
