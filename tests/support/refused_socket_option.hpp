#pragma once
// Makes the kernel refuse one socket option (setsockopt at SOL_SOCKET) with a chosen errno,
// through a seccomp filter: for this process and every program it starts from now on, and
// never undone, so for a child process only.

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>

#include <cstddef>
#include <iterator>

namespace test_support {

#if defined(__x86_64__)
inline constexpr __u32 audit_arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
inline constexpr __u32 audit_arch = AUDIT_ARCH_AARCH64;
#else
#error "refused_socket_option.hpp: add this machine's AUDIT_ARCH"
#endif

// Only system calls: safe between fork and exec. False when the filter could not be set.
inline bool refuse_socket_option(int option, int error)
{
    // Each check jumps to "allow" (the last statement) when it does not match. An argument's
    // low 32 bits come first on these little-endian machines.
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, audit_arch, 0, 7),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_setsockopt, 0, 5),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),  // level
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SOL_SOCKET, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),  // option
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(option), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (error & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

}  // namespace test_support
