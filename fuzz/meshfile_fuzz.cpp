// The face mesh's file reader and writer on any bytes, as a board loads and
// saves its base mesh: the bytes are a mesh file, read into a new mesh and
// saved back over it. Whatever they hold: nothing raises, the reader's
// answer is the parse's, the mesh has a grid, the file is written over only
// when it read whole or once its bytes were kept beside it, what is written
// reads whole and is not written again, and a file that is no mesh file is
// left as it was.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Low.h"
#include "foundation/QueldeText.h"
#include "items/QldDrafter.h"
#include "items/QldMeshDraft.h"
#include "items/QldMeshFile.h"
#include "items/Quelda.h"

namespace {

namespace fs = std::filesystem;

std::string g_folder;

std::string Read(const std::string& File) {
  std::ifstream in(File, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const std::string& File, std::string_view Bytes) {
  std::ofstream out(File, std::ios::binary | std::ios::trunc);
  out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  if (!out) std::abort();
}

std::vector<std::string> Copies() {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(g_folder))
    if (e.path().filename().string().find(".damaged") != std::string::npos) out.push_back(e.path().string());
  return out;
}

void Check(bool Ok) {
  if (!Ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TQuelda::ResetRegistry();
  QldDrafter::RegisterClasses();
  const char* home = std::getenv("HOME");
  g_folder = std::string(home ? home : "/tmp") + "/meshfile/";
  std::error_code ec;
  fs::remove_all(g_folder, ec);
  fs::create_directories(g_folder, ec);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view bytes(reinterpret_cast<const char*>(Data), Size);
  std::string text(bytes);
  Low::DecodeFileBytes(text);
  QldDrafter::TMeshText parsed;
  QldDrafter::ParseMeshText(std::string_view(text), parsed);
  if (parsed.Divisions) {
    Check(parsed.IsMesh && parsed.XDiv >= 1 && parsed.XDiv <= QldDrafter::MaxDivisions && parsed.YDiv >= 1 &&
          parsed.YDiv <= QldDrafter::MaxDivisions);
    Check(parsed.Tags.size() == size_t(parsed.XDiv + 1) * size_t(parsed.YDiv + 1));
    Check(int64_t(parsed.Connectors.size()) == QldDrafter::MeshConnectorCount(parsed.XDiv, parsed.YDiv));
  } else {
    Check(parsed.Tags.empty() && parsed.Connectors.empty());
  }
  // Large grids read as well as small ones; writing them is left to the
  // tests, to keep runs quick.
  if (parsed.Divisions && parsed.Tags.size() > 4096) return 0;

  const std::string file = g_folder + "BaseMesh.msh";
  Write(file, bytes);
  try {
    auto m = TQuelda::New<TQldMeshDraft>();
    const bool whole = m->LoadMeshFile(file);
    Check(whole == parsed.Sound());
    Check(m->HasGrid());
    m->Flush(file);
    const std::string after = Read(file);
    const std::vector<std::string> copies = Copies();
    if (after == bytes) {
      Check(copies.empty());
    } else {
      Check(parsed.IsMesh);
      if (!whole) Check(copies.size() == 1 && Read(copies[0]) == bytes);
      auto back = TQuelda::New<TQldMeshDraft>();
      Check(back->LoadMeshFile(file));
      back->Flush(file);
      Check(Read(file) == after);
    }
    for (const std::string& c : copies) fs::remove(c);
  } catch (...) {
    std::abort();  // nothing of this raises: the file is always readable
  }
  return 0;
}
