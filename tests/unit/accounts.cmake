# Accounts: the account service client, the sign-in flows and the session store against a loopback fake service
# and a credential store in memory. The fake is shared with the keyring tests of the test desktop.
add_library(accounts_test_support STATIC ${CMAKE_CURRENT_SOURCE_DIR}/accounts/fake_account_service.cpp)
target_include_directories(accounts_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/accounts)
target_link_libraries(accounts_test_support PUBLIC orlavinth_test_support PkgConfig::CPP_HTTPLIB OpenSSL::SSL)
orlavinth_warnings(accounts_test_support)

orlavinth_test(unit_accounts LABEL unit
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/accounts/sign_in_test.cpp
  LIBS accounts_test_support)
