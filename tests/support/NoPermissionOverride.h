#pragma once
// Permission cases in tests (read-only folders, unreadable files) behave for
// root as for any user while a TNoPermissionOverride lives: the calling
// thread gives up the capabilities that pass over file permissions, and takes
// them back at the end. For an ordinary user it changes nothing.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace TestEnv {

class TNoPermissionOverride {
public:
  TNoPermissionOverride() {
    FHeader.version = _LINUX_CAPABILITY_VERSION_3;
    FHeader.pid = 0;
    if (syscall(SYS_capget, &FHeader, FSaved) != 0) return;
    __user_cap_data_struct lowered[2] = {FSaved[0], FSaved[1]};
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
    FActive = syscall(SYS_capset, &FHeader, lowered) == 0;
  }
  ~TNoPermissionOverride() {
    if (FActive) syscall(SYS_capset, &FHeader, FSaved);
  }
  TNoPermissionOverride(const TNoPermissionOverride&) = delete;
  TNoPermissionOverride& operator=(const TNoPermissionOverride&) = delete;

private:
  __user_cap_header_struct FHeader{};
  __user_cap_data_struct FSaved[2]{};
  bool FActive = false;
};

} // namespace TestEnv
