#pragma once
// After a successful pass: the decrypted file's time stamp, and the source
// kept, deleted, or overwritten and deleted.
#include <cstdint>
#include <string>

namespace qeb {

void restoreFileTime(const std::string& outputPath, std::int64_t fileTime);

// disposal 1 deletes, 2 wipes and deletes; failures are not reported.
void disposeSource(const std::string& inputPath, int disposal);

// One pass of the 00 FF pattern in whole 512-byte records, from the first
// byte, pushed to the storage device. 0 done; 1 cannot be opened for
// update, or is not a regular file.
int wipeFile(const std::string& path);

}  // namespace qeb
