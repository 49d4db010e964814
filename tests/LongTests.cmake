# Read by ctest after the discovered tests: the tests that take a minute or
# more in the release build (comparisons with other programs over every real
# file, many windows one after another) get a longer limit than the test
# targets' default, as the sanitizer builds run them several times slower.
foreach(_test IN ITEMS
    SeqdumpText.EveryTextFileMatchesBiopython
    WindowMenuTest.PastNineTheOthersAreChosenThroughMoreWindows
    SeqFind.ProteinRecordsAgreeWithFuzzpro
    SeqFind.RealRecordsAgreeWithFuzznucOnBothStrands
    SaveCommandsTest.EveryWindowKindSavesAsAndSavesThroughItsCommands
    SeqDocTest.RealFilesOpenWithTheNamesAndResiduesBiopythonReads
    AssociationsTest.ContentRulesWinOverTheSystemsTypes)
  set_tests_properties(${_test} PROPERTIES TIMEOUT 1800)
endforeach()
