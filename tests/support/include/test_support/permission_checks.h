// File permissions checked for the calling thread as for any user: while
// the object lives, the superuser's override of them (CAP_DAC_OVERRIDE,
// CAP_DAC_READ_SEARCH) is dropped from the thread's effective capabilities,
// so a folder without write permission refuses it too. Nothing changes for
// a user without them. Restored when the object goes.
#pragma once

namespace test_support {

class permission_checks {
public:
    permission_checks();
    ~permission_checks();
    permission_checks(const permission_checks&) = delete;
    permission_checks& operator=(const permission_checks&) = delete;

private:
    unsigned previous_effective_ = 0; // the first 32 capabilities
    bool changed_ = false;
};

} // namespace test_support
