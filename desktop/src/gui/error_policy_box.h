// The error policy's message box.
#pragma once

#include <exception>

namespace vistaro {

// Shows the box the policy gives the exception (no parent, error icon,
// UTF-8 text, below it the file of a failed load or save); true when the
// program goes on.
bool ShowErrorPolicyBox(const std::exception_ptr& error);

} // namespace vistaro
