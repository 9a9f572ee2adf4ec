#pragma once
// What the benchmarks of the back paper, the base mesh and breeding share:
// a board on a picture of its own, with a base mesh over it.

#include <filesystem>
#include <string>

#include "bench/BoardBench.h"
#include "board/SondalLibBoard.h"
#include "board/SondalLibPaper.h"
#include "foundation/QldIoPictures.h"
#include "items/QldMeshDraft.h"

namespace BoardBench {

// A board opened on a new W x H JPEG with slopes and grain in the folder
// Dir (emptied first), and a template mesh of 10 x 13 cells over the
// picture, its inner tags moved by Shift (a face that leans), loaded and
// hidden.
inline TQueldaPtrOf<TQldSondal> MeshedBoard(const std::filesystem::path& Dir, int32_t W, int32_t H, double Shift) {
  Register();
  std::filesystem::remove_all(Dir);
  std::filesystem::create_directories(Dir);
  const std::string pic = (Dir / "pic.jpg").string();
  TPixelMapRGB m;
  m.SetSize(W, H);
  Paint(m);
  m.JpegQuality = 90;
  QldIo::SavePixelMap(m, pic);
  auto mesh = TQuelda::New<TQldMeshDraft>();
  mesh->FoundMesh(10, 13);
  mesh->PlaceGrid(TRectF{0, 0, static_cast<double>(W), static_cast<double>(H)});
  for (int32_t i = 1; i < 10; ++i)
    for (int32_t j = 1; j < 13; ++j) mesh->Grid[size_t(i)][size_t(j)]->Pos.X += Shift * (j % 3 - 1);
  mesh->SaveMeshFile((Dir / SondalLib::BaseMeshFileName).string());
  auto board = TQuelda::New<TQldSondal>();
  board->Open(pic);
  board->ShowBaseMesh(1);
  board->ShowBaseMesh(0);
  return board;
}

} // namespace BoardBench
