# The text rules of the language-model features: prompts, thinking blocks, the summary stream, and the requests
# and replies of online translation.
orlavinth_test(unit_llm LABEL unit
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/llm/prompts_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/llm/online_requests_test.cpp)
