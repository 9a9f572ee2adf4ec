#pragma once
// Bytes in a heap block of exactly their size, so that a read past their end
// is caught by the address sanitizer (a std::string keeps spare room). The
// damage tests hand readers their input this way.

#include <cstring>
#include <memory>
#include <string_view>

namespace TestEnv {

class TExact {
public:
  explicit TExact(std::string_view B) : FData(std::make_unique<char[]>(B.size())), FSize(B.size()) {
    if (FSize) std::memcpy(FData.get(), B.data(), FSize);
  }
  std::string_view View() const { return {FData.get(), FSize}; }

private:
  std::unique_ptr<char[]> FData;
  size_t FSize = 0;
};

} // namespace TestEnv
