// Replays saved inputs through a fuzz target without libFuzzer: every file
// named on the command line, and every file inside a folder named there, is
// read and handed to LLVMFuzzerTestOneInput once. A folder that does not
// exist is skipped (a target may have no reproducers yet); a run that finds
// no input at all fails, so a target whose seeds went missing is noticed.
// A fault shows as a sanitizer report, which ends the program.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* Argc, char*** Argv);

namespace {

namespace fs = std::filesystem;

// The inputs under Path, sorted so that every run takes them in one order.
void Collect(const fs::path& Path, std::vector<fs::path>& Files) {
  std::error_code ec;
  if (fs::is_regular_file(Path, ec)) {
    Files.push_back(Path);
    return;
  }
  if (!fs::is_directory(Path, ec)) return;
  std::vector<fs::path> found;
  for (const auto& e : fs::recursive_directory_iterator(Path, ec))
    if (e.is_regular_file(ec)) found.push_back(e.path());
  std::sort(found.begin(), found.end());
  Files.insert(Files.end(), found.begin(), found.end());
}

} // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) Collect(argv[i], files);
  if (files.empty()) {
    std::fprintf(stderr, "no inputs to replay\n");
    return 1;
  }
  for (const fs::path& f : files) {
    std::ifstream in(f, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) {
      std::fprintf(stderr, "cannot read %s\n", f.c_str());
      return 1;
    }
    // A block of exactly the input's size, so that a read past its end is
    // seen by the address sanitizer (as libFuzzer hands its inputs).
    const auto data = std::make_unique<uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), data.get());
    LLVMFuzzerTestOneInput(data.get(), bytes.size());
  }
  std::printf("replayed %zu inputs\n", files.size());
  return 0;
}
