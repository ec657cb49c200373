# cmake -DREADME=<README.md> -DEXAMPLE=<source> -P CheckReadmeExample.cmake:
# fails unless the README holds the example's whole text in a code block.
file(READ "${README}" readme)
file(READ "${EXAMPLE}" example)
string(FIND "${readme}" "```cpp\n${example}```\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${README} does not show ${EXAMPLE} as it is: copy the program into its cpp block")
endif()
