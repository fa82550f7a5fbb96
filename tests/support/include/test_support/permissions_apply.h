// File permissions that refuse the superuser too: the calling thread
// without the capabilities that override them, and a folder that cannot be
// written.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <utility>

namespace test_support {

// The calling thread (and the threads it starts meanwhile) without the
// capabilities that read, write and search any file (root has them), for
// the life of the object: file permissions apply to it then, whoever runs
// the test.
class permissions_apply {
public:
    permissions_apply()
    {
        if (syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~(1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH);
        changed_ = syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~permissions_apply()
    {
        if (changed_)
            syscall(SYS_capset, &header_, saved_);
    }
    permissions_apply(const permissions_apply&) = delete;
    permissions_apply& operator=(const permissions_apply&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool changed_ = false;
};

// A folder that may be read and searched but not written while the object
// lives (write permission given back at its end, so that it can be
// removed). Refuses the superuser too with permissions_apply.
class unwritable_folder {
public:
    explicit unwritable_folder(std::filesystem::path folder) : folder_(std::move(folder))
    {
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    }
    ~unwritable_folder()
    {
        std::error_code ignored;
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, ignored);
    }
    unwritable_folder(const unwritable_folder&) = delete;
    unwritable_folder& operator=(const unwritable_folder&) = delete;

private:
    std::filesystem::path folder_;
};

} // namespace test_support
