// Random bytes from the kernel.
#ifndef QEL_PLATFORM_RANDOM_H_
#define QEL_PLATFORM_RANDOM_H_

#include <cstddef>
#include <string>

// Cryptographic random bytes: fills `buffer` entirely; false when the kernel
// cannot.
bool CryptoRandomBytes(void* buffer, size_t size);

// Bytes that differ from process to process and from machine to machine
// (clocks, process ids, an address, the boot id, the host name), for a seed
// when CryptoRandomBytes fails. Guessable: hash them, and never use them for
// a secret.
std::string WeakEntropy();

#endif  // QEL_PLATFORM_RANDOM_H_
