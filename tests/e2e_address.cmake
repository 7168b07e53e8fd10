# The address of the end-to-end test server, the one place it is set: the
# native and the Windows trees build their test copies of the program for
# it, and the tests serve on it (tests/support/stage.h). The port is locked
# machine-wide while a test serves on it.
set(CATALOGO_E2E_PORT 18642)
set(CATALOGO_E2E_PATH_ON_SERVER "/catalogo/")
set(CATALOGO_E2E_ADDRESS
  "http://127.0.0.1:${CATALOGO_E2E_PORT}${CATALOGO_E2E_PATH_ON_SERVER}")
# The same server over HTTPS, for the copy built for an https:// address.
set(CATALOGO_HTTPS_ADDRESS
  "https://127.0.0.1:${CATALOGO_E2E_PORT}${CATALOGO_E2E_PATH_ON_SERVER}")
