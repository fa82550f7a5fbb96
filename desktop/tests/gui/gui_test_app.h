// The application of the GUI tests.
#pragma once

#include <exception>

namespace gui_test {

// The last exception that escaped an event handler (the application's
// OnExceptionInMainLoop records it and lets the program go on).
extern std::exception_ptr escaped;

} // namespace gui_test
