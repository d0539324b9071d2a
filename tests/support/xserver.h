// An Xvfb server of the caller's own, for the tests and fuzz targets that
// run the layer under the x11 driver.
#ifndef PELLORA_TESTS_XSERVER_H
#define PELLORA_TESTS_XSERVER_H

#include <string>

typedef struct _XDisplay Display;

// Starts Xvfb on a display number of this process's own, so that no server
// of another test, starting or shutting down, stands in its place; answers
// the display (":N") once the server answers, with *conn a connection to
// it that is kept open so that the server never resets between clients,
// or "" when it did not start. The server ends with the thread that
// started it.
std::string StartOwnXServer(Display **conn);

#endif
