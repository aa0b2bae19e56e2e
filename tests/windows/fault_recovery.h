// Recovery from a fault inside the library, the way the system itself finds
// a host's handlers on x64 Windows: by unwinding each of the library's frames
// with the unwind data of its module. While a FaultRecovery is alive, an
// access violation in the library's code is resumed at the return address of
// the host's call into the library, with the registers the unwinding
// restored; wrong unwind data leaves it outside the host or with a corrupt
// stack.
#ifndef PLOVRIN_TESTS_WINDOWS_FAULT_RECOVERY_H
#define PLOVRIN_TESTS_WINDOWS_FAULT_RECOVERY_H

#include <windows.h>

#include <array>

namespace plovrin_test {

class FaultRecovery {
  public:
    // library: the module whose faults are recovered; the host is the
    // program's own image. One recovery at a time.
    explicit FaultRecovery(HMODULE library);
    ~FaultRecovery();
    FaultRecovery(const FaultRecovery&) = delete;
    FaultRecovery& operator=(const FaultRecovery&) = delete;

    bool installed() const { return handler_ != nullptr; }
    // Faults recovered so far.
    long faults() const;
    // The first bytes of the instruction that faulted last.
    std::array<unsigned char, 4> last_instruction() const;

  private:
    PVOID handler_;
};

}  // namespace plovrin_test

#endif
